#pragma once

#include "shell/core/builder.h"

namespace zorvi {

// Assembles the application and runs it until the last window closes. Returns
// the process's exit code.
int run();

// Steps 4 and 5 of `run`: builds the context on the start-up thread, then runs
// the assembled application. Any start-up failure ends with 101 and one line
// on standard error.
int run_application(shell::Builder builder, shell::ApplicationContext (*build_context)());

}  // namespace zorvi
