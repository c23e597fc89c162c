/*
 * Sends calls through zorvi::dispatch_command and checks which names it takes and what comes back.
 * Each call is a pair from make_call: the invocation is moved into the dispatcher, and the answer
 * object stays with the test, which waits on it. The calls carry no arguments, so the error text
 * that comes back shows which command ran.
 */
#include <gtest/gtest.h>

#include <regex>

#include "src/command_table.h"
#include "tests/native/support/fake_app.h"

using testing_support::FakeApp;
using testing_support::make_call;

namespace {

// Each command names itself in its answer to a call without arguments.
bool names_command(const std::string& text, const std::string& command) {
  // An underscore counts as part of a name, so insert_content is not found inside
  // insert_content_bombs.
  return std::regex_search(text, std::regex("(^|[^a-z_])" + command + "([^a-z_]|$)"));
}

}  // namespace

TEST(CommandTable, MatchesExactNamesOnly) {
  struct Case {
    const char* name;
    bool taken;
    // Null where taken is false; the loop moves on before it would read it.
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
    auto [inv, answer] = make_call(app, c.name);
    bool taken = zorvi::dispatch_command(std::move(inv));
    EXPECT_EQ(taken, c.taken) << c.name;
    if (!c.taken) continue;
    ASSERT_TRUE(answer->wait_for()) << c.name;
    ASSERT_FALSE(answer->ok()) << c.name;
    std::string text = answer->value().get<std::string>();
    EXPECT_TRUE(names_command(text, c.started)) << c.name << ": " << text;
    // These names resemble each other, so a call routed to a neighbour would show up here.
    for (const char* other : {"insert_content", "replace_content", "insert_content_bombs"})
      if (std::string(other) != c.started) EXPECT_FALSE(names_command(text, other)) << c.name << ": " << text;
  }
}

TEST(CommandTable, SimultaneousCallsOfOneCommandAreEachAnswered) {
  FakeApp app;
  auto [first, a1] = make_call(app, "rewrite_node");
  auto [second, a2] = make_call(app, "rewrite_node");
  ASSERT_TRUE(zorvi::dispatch_command(std::move(first)));
  ASSERT_TRUE(zorvi::dispatch_command(std::move(second)));
  ASSERT_TRUE(a1->wait_for());
  ASSERT_TRUE(a2->wait_for());
  // The counts are read after join(), because wait_for() alone does not tell one answer from two.
  app.join();
  EXPECT_EQ(a1->count(), 1);
  EXPECT_EQ(a2->count(), 1);
}
