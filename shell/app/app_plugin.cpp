// "plugin:app|…": the application's name, version and identifier.
#include "shell/plugins.h"

namespace shell::plugins {

// Builds the plug-in from a table of commands that share one wrapper: each pairs RunOn::Main with
// a getter whose result, taken from the application context or a constant, resolves the
// invocation.
std::unique_ptr<Plugin> app_info() {
  auto answer = [](auto get) {
    // Captures the getter by copy, since the handler outlives this call.
    return CommandEntry{RunOn::Main, [get](Invocation inv) { inv.resolve(get(inv.app().context())); }};
  };
  return make_plugin("app",
                     {
                         {"version", answer([](const ApplicationContext& c) { return c.version; })},
                         {"name", answer([](const ApplicationContext& c) { return c.package.name; })},
                         {"identifier", answer([](const ApplicationContext& c) { return c.identifier; })},
                         {"shell_version", answer([](const ApplicationContext&) { return std::string("1.0.0"); })},
                     });
}

}  // namespace shell::plugins
