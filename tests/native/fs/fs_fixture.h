#pragma once
// A fresh temporary folder per test, with HOME and the XDG folders pointed into
// it (the application folders outside HOME, so that their own reach shows),
// and small helpers for real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/core/invocation.h"
#include "shell/core/plugin.h"

namespace fstest {

namespace stdfs = std::filesystem;

inline void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zorvi-fs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    home = root + "/ho*me[1]";  // glob characters must be plain text in the scope
    stdfs::create_directories(home + "/Documents");
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // Links inside are removed as links; nothing outside the root is touched.
    stdfs::remove_all(root, ec);
    if (!saved_home_.empty()) ::setenv("HOME", saved_home_.c_str(), 1);
  }

  std::string root;
  std::string home;

 private:
  std::string saved_home_;
};

// Collects the answer of one call.
struct Answer : shell::Responder {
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

class FakeApp : public shell::AppHandle {
 public:
  shell::ApplicationContext ctx;
  int exit_code = -1;
  bool emit_json(std::string_view, std::string) override { return true; }
  std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> task) override { task(); }
  const shell::ApplicationContext& context() const override { return ctx; }
  void exit(int code) override { exit_code = code; }
};

// Runs one command of `plugin` inline and returns its answer.
inline std::shared_ptr<Answer> call(shell::Plugin& plugin, FakeApp& app, const std::string& cmd, shell::Json args) {
  auto answer = std::make_shared<Answer>();
  auto commands = plugin.commands();
  auto it = commands.find(cmd);
  EXPECT_NE(it, commands.end()) << cmd;
  if (it == commands.end()) return answer;
  it->second.fn(shell::Invocation("plugin:" + plugin.name() + "|" + cmd, std::move(args), "main", &app, answer));
  EXPECT_TRUE(answer->resolved || answer->rejected) << cmd << " was not answered";
  return answer;
}

}  // namespace fstest
