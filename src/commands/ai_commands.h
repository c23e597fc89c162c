#pragma once
// The application's commands: the seven AI commands, each run as a task on the
// worker pool (a stream may take minutes), decoding its arguments and
// answering the call itself. Any other name is refused by the router with
// "Command <name> not found".
#include "shell/core/router.h"

namespace zorvi::commands {

shell::CommandTable command_table();

}  // namespace zorvi::commands
