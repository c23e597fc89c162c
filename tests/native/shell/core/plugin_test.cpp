// A plug-in made of a name and its commands.
#include "shell/core/plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/invocation.h"

namespace {

// Asks a plug-in from make_plugin twice for its commands and runs both handlers each time, so a
// plug-in that could give its command map away only once would fail in the second round.
TEST(MakePlugin, ServesItsNameAndCommandsEachTimeAsked) {
  std::vector<std::string> ran;
  auto plugin = shell::make_plugin(
      "notes", {{"read", {shell::RunOn::Worker, [&](shell::Invocation inv) { ran.push_back(inv.command()); }}},
                {"write", {shell::RunOn::Main, [&](shell::Invocation inv) { ran.push_back(inv.command()); }}}});
  EXPECT_EQ(plugin->name(), "notes");
  for (int round = 0; round < 2; ++round) {
    auto commands = plugin->commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.at("read").run_on, shell::RunOn::Worker);
    EXPECT_EQ(commands.at("write").run_on, shell::RunOn::Main);
    // The handlers read nothing but the command name, which is why null can fill the other
    // arguments.
    commands.at("read").fn(shell::Invocation("plugin:notes|read", nullptr, "main", nullptr, nullptr));
    commands.at("write").fn(shell::Invocation("plugin:notes|write", nullptr, "main", nullptr, nullptr));
  }
  // Two rounds of read, then write, leave four names in call order.
  EXPECT_EQ(ran, (std::vector<std::string>{"plugin:notes|read", "plugin:notes|write", "plugin:notes|read",
                                           "plugin:notes|write"}));
}

}  // namespace
