#pragma once
#include "shell/core/router.h"

namespace zorvi {

// The application's commands: the seven AI commands, each run on the worker
// pool (a stream may take minutes). Any other name is refused by the router
// with "Command <name> not found".
shell::CommandTable command_table();

}  // namespace zorvi
