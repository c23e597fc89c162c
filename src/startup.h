#pragma once

#include "shell/builder.h"

namespace zorvi {

// Assembles the application and runs it until the last window closes. Returns
// the process's exit code.
int run();

// What `run` does once the application is assembled: builds the context on a
// start-up thread of its own, then runs the application. Any start-up failure
// ends with 101 and one line on standard error.
int run_application(shell::Builder builder, shell::ApplicationContext (*build_context)());

}  // namespace zorvi
