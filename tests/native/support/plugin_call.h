#pragma once
// Calling one command of a plug-in as the page would, inline, and collecting
// its answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/core/invocation.h"
#include "shell/core/plugin.h"
#include "tests/native/support/fakes.h"

namespace zorvi::testing {

// Collects the answer of one call.
struct CallAnswer : shell::Responder {
  bool resolved = false;
  bool rejected = false;
  shell::Json value;
  std::string error;
  void resolve(shell::Json v) override {
    resolved = true;
    value = std::move(v);
  }
  void reject(std::string m) override {
    rejected = true;
    error = std::move(m);
  }
};

// The application of the plug-in tests: tasks run inline, and there is no window.
inline void plugin_test_app(FakeApp& app) {
  app.spawn_inline = true;
  app.has_main_window = false;
}

// Runs one command of `plugin` inline and returns its answer.
inline std::shared_ptr<CallAnswer> call(shell::Plugin& plugin, FakeApp& app, const std::string& cmd, shell::Json args) {
  auto answer = std::make_shared<CallAnswer>();
  auto commands = plugin.commands();
  auto it = commands.find(cmd);
  EXPECT_NE(it, commands.end()) << cmd;
  if (it == commands.end()) return answer;
  it->second.fn(shell::Invocation("plugin:" + plugin.name() + "|" + cmd, std::move(args), "main", &app, answer));
  EXPECT_TRUE(answer->resolved || answer->rejected) << cmd << " was not answered";
  return answer;
}

}  // namespace zorvi::testing
