// Builder::run: the shell's own plug-ins ahead of the program's, handed with
// the commands to the backend's engine.
#include "shell/builder.h"

#include "shell/core/backend.h"
#include "shell/plugins.h"

namespace shell {

int Builder::run(ApplicationContext context) {
  // The shell's own plug-ins come before the program's (the engine sets the
  // single-instance plug-in up before all of them).
  std::vector<std::unique_ptr<Plugin>> all;
  all.push_back(plugins::app_info());
  all.push_back(plugins::path());
  for (auto& p : plugins_) all.push_back(std::move(p));
  // The application lives until the process ends: command tasks may still hold it.
  Engine* app = make_backend(std::move(context), std::move(all), std::move(commands_)).release();
  return app->run();
}

}  // namespace shell
