#pragma once
// Shared pieces of the log tests: a fixture that points both outputs at files of its own and restores the log
// afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shell/core/log.h"
#include "shell/core/log_output.h"
#include "tests/native/support/files.h"
#include "tests/native/support/temp_dir.h"

namespace logtest {

using zorvi::testing::read_file;
using zorvi::testing::split_lines;
using zorvi::testing::TempDir;
using zorvi::testing::write_file;

// Both outputs go to files in a temporary folder; the level is Debug.
class LogOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = zlog::max_level();
    stdout_path_ = dir_.text("stdout.txt");
    file_path_ = dir_.text("file.log");
    stdout_fd_ = ::open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    file_fd_ = ::open(file_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(stdout_fd_, 0);
    ASSERT_GE(file_fd_, 0);
    zlog::set_stdout_output(stdout_fd_);
    zlog::set_file_output(file_fd_);
    zlog::set_max_level(zlog::Level::Debug);
  }
  void TearDown() override {
    zlog::set_stdout_output(STDOUT_FILENO);
    zlog::set_file_output(-1);
    zlog::set_max_level(saved_level_);
    ::close(stdout_fd_);
    ::close(file_fd_);
  }

  std::string stdout_text() const { return read_file(stdout_path_); }
  std::string file_text() const { return read_file(file_path_); }

  TempDir dir_;
  std::string stdout_path_;
  std::string file_path_;
  int stdout_fd_ = -1;
  int file_fd_ = -1;
  zlog::Level saved_level_ = zlog::Level::Off;
};

// "[YYYY-MM-DD][HH:MM:SS]" at the start of a line.
inline constexpr const char* kStampPattern = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])";

}  // namespace logtest
