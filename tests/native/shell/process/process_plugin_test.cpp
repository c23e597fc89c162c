// The process plug-in's commands as the page calls them.
#include <gtest/gtest.h>

#include "shell/plugins.h"
#include "tests/native/support/plugin_call.h"

namespace {

using zorvi::testing::call;
using zorvi::testing::FakeApp;
using zorvi::testing::plugin_test_app;

TEST(ProcessPlugin, ExitTakesAnIntegerCode) {
  FakeApp app;
  plugin_test_app(app);
  auto plugin = shell::plugins::process();
  auto bad = call(*plugin, app, "exit", {{"code", "1"}});
  EXPECT_EQ(bad->error,
            "invalid args `code` for command `plugin:process|exit`: invalid type: string \"1\", expected i32");
  // The refused call must leave the code at -1. This has to be checked before the good call, which
  // sets it to 3 and would hide an exit made by the bad one.
  EXPECT_EQ(app.exit_code, -1);
  EXPECT_TRUE(call(*plugin, app, "exit", {{"code", 3}})->resolved);
  EXPECT_EQ(app.exit_code, 3);
}

}  // namespace
