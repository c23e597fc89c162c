// Joining paths as the interface expects, and the path plug-in's command.
#include <gtest/gtest.h>

#include "shell/path/join.h"
#include "shell/plugins.h"
#include "tests/native/support/plugin_call.h"

namespace {

using zorvi::testing::call;
using zorvi::testing::FakeApp;
using zorvi::testing::plugin_test_app;

TEST(PathJoin, JoinsAsTheInterfaceExpects) {
  struct Case {
    std::vector<std::string> parts;
    std::string out;
  } cases[] = {
      {{"/ws", "a.json"}, "/ws/a.json"},
      {{"/ws", ""}, "/ws"},
      {{"/ws/", "notes/", "a.json"}, "/ws/notes/a.json"},
      {{"/ws", "..", "x.json"}, "/x.json"},
      {{"/ws", "./a", ".", "b"}, "/ws/a/b"},
      {{"/ws", "/abs", "//c"}, "/ws/abs/c"},  // a later absolute part does not restart
      {{"/", ".."}, "/"},
      {{"/"}, "/"},
      {{"a", "b"}, "a/b"},
      {{"..", "a"}, "a"},
      {{}, "."},
      {{""}, "/"},                        // an empty part is a lone separator
      {{"/ws", "a\\", "b"}, "/ws/a\\b"},  // a part ending in a backslash gets no separator
      {{"/ws", "untitled.json", "..", "untitled", "n.json"}, "/ws/untitled/n.json"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto& p : c.parts) shown += "[" + p + "]";
    EXPECT_EQ(shell::path::join(c.parts), c.out) << shown;
  }
}

// The listing's paths: one join of the folder, then each name; every one as the full join gives it.
TEST(PathJoin, EntryPathsAreTheJoinOfFolderAndName) {
  const std::string folders[] = {"/ws",           "/ws/",         "/",       "",         ".",  "a", "..",
                                 "/ws/./notes//", "/ws/notes/..", "/ws/a\\", "/ws/a\\/", "a\\"};
  const std::string names[] = {"n.json", "b\\", "\\c", " x ", "...", ".hidden"};
  for (const std::string& folder : folders) {
    const shell::path::EntryPaths paths(folder);
    for (const std::string& name : names)
      EXPECT_EQ(paths.of(name), shell::path::join({folder, name})) << "[" << folder << "][" << name << "]";
  }
}

TEST(PathPlugin, TakesTheListOfParts) {
  FakeApp app;
  plugin_test_app(app);
  auto plugin = shell::plugins::path();
  EXPECT_EQ(call(*plugin, app, "join", {{"paths", {"/ws", "n.json"}}})->value, "/ws/n.json");
  auto bad = call(*plugin, app, "join", {{"paths", {"/ws", 3}}});
  EXPECT_EQ(bad->error,
            "invalid args `paths` for command `plugin:path|join`: invalid type: integer `3`, expected a string");
  EXPECT_TRUE(call(*plugin, app, "join", {{"paths", "/ws"}})->rejected);
}

}  // namespace
