// "plugin:app|…": the application's name, version and identifier.
#include "shell/plugins.h"

namespace shell::plugins {

namespace {
class AppInfo final : public Plugin {
 public:
  std::string name() const override { return "app"; }
  std::map<std::string, CommandEntry> commands() override {
    auto answer = [](auto get) {
      return CommandEntry{RunOn::Main, [get](Invocation inv) { inv.resolve(get(inv.app().context())); }};
    };
    return {
        {"version", answer([](const ApplicationContext& c) { return c.version; })},
        {"name", answer([](const ApplicationContext& c) { return c.package.name; })},
        {"identifier", answer([](const ApplicationContext& c) { return c.identifier; })},
        {"shell_version", answer([](const ApplicationContext&) { return std::string("1.0.0"); })},
    };
  }
};
}  // namespace

std::unique_ptr<Plugin> app_info() { return std::make_unique<AppInfo>(); }

}  // namespace shell::plugins
