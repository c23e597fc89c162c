#pragma once
// A fresh temporary folder per test, with HOME and the XDG folders pointed into
// it (the application folders outside HOME, so that their own reach shows),
// and small helpers for real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/core/invocation.h"
#include "shell/core/plugin.h"
#include "tests/native/support/fakes.h"
#include "tests/native/support/files.h"
#include "tests/native/support/plugin_call.h"
#include "tests/native/support/temp_dir.h"

namespace fstest {

namespace stdfs = std::filesystem;

using zorvi::testing::read_file;
using zorvi::testing::write_file;

class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("zorvi-fs");
    root = dir_->text();
    home = root + "/ho*me[1]";  // glob characters must be plain text in the scope
    stdfs::create_directories(home + "/Documents");
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  }
  void TearDown() override {
    dir_.reset();
    if (!saved_home_.empty()) ::setenv("HOME", saved_home_.c_str(), 1);
  }

  std::string root;
  std::string home;

 private:
  std::optional<zorvi::testing::TempDir> dir_;
  std::string saved_home_;
};

using Answer = zorvi::testing::CallAnswer;
using zorvi::testing::call;
using zorvi::testing::FakeApp;
using zorvi::testing::plugin_test_app;

}  // namespace fstest
