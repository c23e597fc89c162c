#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "shell/core/router.h"
#include "src/app_context.h"
#include "src/commands/ai_commands.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/standin.h"

using zorvi::testing::FakeApp;
using zorvi::testing::make_call;
using zorvi::testing::RecordingResponder;
using zorvi::testing::sse;
using zorvi::testing::SuggestionStandIn;

namespace {

// Each command names itself in its answer to a call without arguments.
bool names_command(const std::string& text, const std::string& command) {
  return std::regex_search(text, std::regex("(^|[^a-z_])" + command + "([^a-z_]|$)"));
}

// Routes a call the way the shell does, with the program's table.
void route(const std::string& name, FakeApp& app, std::shared_ptr<RecordingResponder> answer,
           shell::Json args = shell::Json::object()) {
  shell::Capability cap = zorvi::main_capability();
  shell::Router router(cap, app);
  router.add_commands(zorvi::commands::command_table());
  router.route(make_call(name, std::move(args), app, std::move(answer)));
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

// Two calls of one command run at the same time: both streams are open at the
// stand-in together (it holds each until released), and each call gets its
// own one answer. Calls run one after the other would never have both open.
TEST(CommandTable, SimultaneousCallsOfOneCommandAreEachAnswered) {
  SuggestionStandIn standin;
  setenv("ZORVI_PRODUCT_API_URL", standin.url().c_str(), 1);
  standin.set_script({{"status", 200},
                      {"steps", shell::Json::array({{{"send", sse(shell::Json::array({{{"type", "message_stop"}}}))}},
                                                    {{"hold", true}}})}});
  // Watches for both requests, then lets the held streams go on (also when
  // the second never comes, so a one-at-a-time run ends and fails).
  std::atomic<bool> both_open{false};
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !both_open && std::chrono::steady_clock::now() < until;) {
      if (standin.requests().size() >= 2)
        both_open = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (!stop) {
      standin.release();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  FakeApp app;
  shell::Json args = {{"messages", shell::Json::parse(R"([{"role":"user","content":"Rewrite."}])")},
                      {"model", "gpt-4.1-mini"},
                      {"accessToken", "tok"},
                      {"listeningEventName", "ch:1"}};
  auto a1 = std::make_shared<RecordingResponder>();
  auto a2 = std::make_shared<RecordingResponder>();
  route("rewrite_node", app, a1, args);
  route("rewrite_node", app, a2, args);
  auto r1 = a1->wait();
  auto r2 = a2->wait();
  stop = true;
  watcher.join();
  unsetenv("ZORVI_PRODUCT_API_URL");
  EXPECT_TRUE(both_open) << "the second call did not run while the first was open";
  ASSERT_TRUE(r1);
  ASSERT_TRUE(r2);
  EXPECT_TRUE(r1->resolved) << r1->rejection;
  EXPECT_TRUE(r2->resolved) << r2->rejection;
  EXPECT_EQ(a1->count(), 1);
  EXPECT_EQ(a2->count(), 1);
  EXPECT_EQ(standin.requests().size(), 2u);
}
