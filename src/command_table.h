#pragma once
#include "shell/core/invocation.h"

namespace zorvi {

// The handler of application commands: starts the matching AI command as a
// task and returns true, or returns false for any other name (the shell then
// refuses the call with "Command <name> not found").
bool dispatch_command(shell::Invocation invocation);

}  // namespace zorvi
