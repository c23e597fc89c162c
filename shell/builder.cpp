// The builder: the plug-ins in their set-up order, handed with the commands to
// the backend's engine.
#include "shell/builder.h"

#include "shell/core/backend.h"

namespace shell {

Builder& Builder::single_instance(plugins::SecondInstanceCallback on_second_instance) {
  single_instance_ = plugins::single_instance(std::move(on_second_instance));
  return *this;
}

std::vector<std::unique_ptr<Plugin>> Builder::take_plugins() {
  std::vector<std::unique_ptr<Plugin>> all;
  if (single_instance_) all.push_back(std::move(single_instance_));
  all.push_back(plugins::app_info());
  all.push_back(plugins::path());
  for (auto& p : plugins_) all.push_back(std::move(p));
  plugins_.clear();
  return all;
}

int Builder::run(ApplicationContext context) {
  // The application lives until the process ends: command tasks may still hold it.
  Engine* app = make_backend(std::move(context), take_plugins(), std::move(commands_)).release();
  return app->run();
}

}  // namespace shell
