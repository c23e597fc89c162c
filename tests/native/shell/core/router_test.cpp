/*
 * Sends calls through a router that holds the application's main capability and checks who answers
 * them, then checks the contents of that capability. The routing test registers a plug-in that
 * reports which thread it ran on, adds one application command, and waits on a separate responder
 * for each call in a table. The wording of a rejection tells whether the missing grant or the
 * failed lookup stopped a call.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/core/router.h"
#include "src/app_context.h"
#include "tests/native/support/fakes.h"

using zorvi::testing::FakeApp;
using zorvi::testing::make_call;
using zorvi::testing::RecordingResponder;

namespace {

// Tells main from worker by comparing the running thread with the one that constructed the probe,
// so it has to be constructed on the test's main thread. The handlers capture `this`, so the probe
// must outlive the calls.
class Probe : public shell::Plugin {
 public:
  std::string name() const override { return "fs"; }
  std::map<std::string, shell::CommandEntry> commands() override {
    auto where = [this](shell::Invocation inv) {
      inv.resolve(std::this_thread::get_id() == main_thread ? "main" : "worker");
    };
    return {{"exists", {shell::RunOn::Main, where}}, {"read_dir", {shell::RunOn::Worker, where}}};
  }
  std::thread::id main_thread = std::this_thread::get_id();
};

}  // namespace

TEST(Router, CapabilityAndRouting) {
  FakeApp app;
  shell::Capability cap = zorvi::main_capability();
  shell::Router router(cap, app);
  Probe probe;
  router.add_plugin(probe);
  router.add_commands({{"ask_agent", {shell::RunOn::Main, [](shell::Invocation inv) { inv.resolve("taken"); }}}});

  struct Case {
    const char* command;
    const char* window;
    bool ok;
    std::string value;
  };
  const Case cases[] = {
      {"plugin:fs|exists", "main", true, "main"},
      {"plugin:fs|read_dir", "main", true, "worker"},
      // granted, but no plug-in serves it
      {"plugin:fs|watch", "main", false, "Command plugin:fs|watch not found"},
      // not granted at all
      {"plugin:deep-link|get_current", "main", false,
       "plugin:deep-link|get_current not allowed by the capability of window `main`"},
      {"plugin:window|close", "main", false, "plugin:window|close not allowed by the capability of window `main`"},
      // another window gets nothing
      {"plugin:fs|exists", "other", false, "plugin:fs|exists not allowed by the capability of window `other`"},
      {"plugin:fs", "main", false, "Command plugin:fs not found"},
      // application commands need no grant
      {"ask_agent", "main", true, "taken"},
      {"ask_agent", "other", true, "taken"},
      {"foo", "main", false, "Command foo not found"},
  };
  for (const Case& c : cases) {
    // A responder for each call, because a worker command may answer after route() has returned.
    auto answer = std::make_shared<RecordingResponder>();
    router.route(make_call(c.command, shell::Json::object(), app, answer, c.window));
    auto got = answer->wait();
    ASSERT_TRUE(got) << c.command;
    EXPECT_EQ(got->resolved, c.ok) << c.command;
    // The rejection text is wrapped as Json so that both outcomes compare with one expected value.
    EXPECT_EQ(got->resolved ? got->value : shell::Json(got->rejection), c.value) << c.command;
  }
}

TEST(Capability, GrantsTheListedCommandsAndScope) {
  shell::Capability cap = zorvi::main_capability();
  // The exact count catches a grant that was added or dropped outside the samples below.
  EXPECT_EQ(cap.allowed.size(), 126u);
  for (const char* key :
       {"plugin:app|version", "plugin:fs|write_text_file", "plugin:event|listen", "plugin:updater|download_and_install",
        "plugin:process|restart", "plugin:shell|open", "plugin:clipboard-manager|write_text", "plugin:log|log",
        "plugin:path|join", "plugin:fs|lstat_components", "plugin:fs|trash"})
    EXPECT_TRUE(cap.allows(key)) << key;
  for (const char* key : {"plugin:window|close", "plugin:deep-link|get_current", "plugin:process|kill",
                          "plugin:clipboard-manager|read_text", "plugin:window|set_title"})
    EXPECT_FALSE(cap.allows(key)) << key;
  EXPECT_EQ(cap.fs_scope.size(), 18u);
  EXPECT_TRUE(shell::label_matches(cap.window_pattern, "main"));
  // The pattern has to cover the whole label: a label that merely starts with "main" is another
  // window.
  EXPECT_FALSE(shell::label_matches(cap.window_pattern, "mainx"));
}
