// The order the builder sets the plug-ins up in.
#include "shell/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A second launch ends inside the single-instance plug-in's set-up: no other
// plug-in, the shell's own (app, path) included, may be set up before it, even
// when the program names it last. The program's follow in the order it
// registered them.
TEST(Builder, SetsTheSingleInstancePluginUpFirstThenTheShellsOwnThenTheProgramsInTheirOrder) {
  struct Case {
    const char* name;
    bool single_instance;
    std::vector<std::string> order;
  } cases[] = {
      {"a single instance", true, {"single-instance", "app", "path", "process", "deep-link", "log"}},
      {"any number of instances", false, {"app", "path", "process", "deep-link", "log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::Builder builder;
    for (const char* name : {"process", "deep-link", "log"}) builder.plugin(shell::make_plugin(name, {}));
    if (c.single_instance) builder.single_instance([](shell::AppHandle&, std::vector<std::string>, std::string) {});
    std::vector<std::string> order;
    for (const auto& plugin : builder.take_plugins()) order.push_back(plugin->name());
    EXPECT_EQ(order, c.order);
  }
}

}  // namespace
