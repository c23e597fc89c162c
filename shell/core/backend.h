#pragma once
// What a platform backend supplies: a factory of its engine (shell/core/engine.h)
// over the context, the plug-ins in their order and the command table. The
// builder (shell/builder.h) adds the shell's own plug-ins and runs it.
#include <memory>
#include <vector>

#include "shell/core/engine.h"

namespace shell {

std::unique_ptr<Engine> make_backend(ApplicationContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                                     CommandTable commands);

}  // namespace shell
