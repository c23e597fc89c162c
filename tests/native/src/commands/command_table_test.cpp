#include <gtest/gtest.h>

#include <regex>

#include "shell/core/router.h"
#include "src/app_context.h"
#include "src/commands/commands.h"
#include "tests/native/support/fakes.h"

using zorvi::testing::FakeApp;
using zorvi::testing::make_call;
using zorvi::testing::RecordingResponder;

namespace {

// Each command names itself in its answer to a call without arguments.
bool names_command(const std::string& text, const std::string& command) {
  return std::regex_search(text, std::regex("(^|[^a-z_])" + command + "([^a-z_]|$)"));
}

// Routes a call the way the shell does, with the program's table.
void route(const std::string& name, FakeApp& app, std::shared_ptr<RecordingResponder> answer) {
  shell::Capability cap = zorvi::main_capability();
  shell::Router router(cap, app);
  router.add_commands(zorvi::commands::command_table());
  router.route(make_call(name, shell::Json::object(), app, std::move(answer)));
}

}  // namespace

TEST(CommandTable, MatchesExactNamesOnly) {
  struct Case {
    const char* name;
    bool taken;
    const char* started;  // the command whose answer comes back
  };
  const Case cases[] = {
      {"ask_agent", true, "ask_agent"},
      {"rewrite_node", true, "rewrite_node"},
      {"insert_content", true, "insert_content"},
      {"revise_content", true, "revise_content"},  // same length as insert_content
      {"replace_content", true, "replace_content"},
      {"insert_content_bombs", true, "insert_content_bombs"},
      {"replace_selected_content", true, "replace_selected_content"},
      {"Insert_content", false, nullptr},
      {"INSERT_CONTENT", false, nullptr},
      {"insert_content ", false, nullptr},
      {" insert_content", false, nullptr},
      {"insert_conten", false, nullptr},
      {"insert_content_bomb", false, nullptr},
      {"replace", false, nullptr},
      {"", false, nullptr},
      {"plugin:fs|read_dir", false, nullptr},
  };
  for (const Case& c : cases) {
    FakeApp app;
    auto answer = std::make_shared<RecordingResponder>();
    route(c.name, app, answer);
    auto got = answer->wait();
    ASSERT_TRUE(got) << c.name;
    ASSERT_FALSE(got->resolved) << c.name;
    std::string text = got->rejection;
    EXPECT_EQ(text == "Command " + std::string(c.name) + " not found", !c.taken) << c.name << ": " << text;
    if (!c.taken) continue;
    EXPECT_TRUE(names_command(text, c.started)) << c.name << ": " << text;
    for (const char* other : {"insert_content", "replace_content", "insert_content_bombs"}) {
      if (std::string(other) != c.started) {
        EXPECT_FALSE(names_command(text, other)) << c.name << ": " << text;
      }
    }
  }
}

TEST(CommandTable, SimultaneousCallsOfOneCommandAreEachAnswered) {
  FakeApp app;
  auto a1 = std::make_shared<RecordingResponder>();
  auto a2 = std::make_shared<RecordingResponder>();
  route("rewrite_node", app, a1);
  route("rewrite_node", app, a2);
  ASSERT_TRUE(a1->wait());
  ASSERT_TRUE(a2->wait());
  EXPECT_EQ(a1->count(), 1);
  EXPECT_EQ(a2->count(), 1);
}
