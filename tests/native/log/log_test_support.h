/*
 * Gives each log test a scratch folder and a way to read back what was logged. The fixture opens
 * two files in its TempDir and hands their descriptors to zlog; a test then logs and reads the
 * files by path. zlog's outputs and level are shared by the whole process, so TearDown must put
 * them back for the next test. The folder goes last, when the fixture object is destroyed.
 */
#pragma once
// Shared pieces of the log tests: a temporary folder, file helpers, and a
// fixture that points both outputs at files of its own and restores the log
// afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/log_output.h"

namespace logtest {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer;
    // afterwards pattern holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvi-log-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// "a\n\nb\n" gives "a", "", "b": empty lines are kept, but a final newline adds none.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Both outputs go to files in a temporary folder; the level is Debug.
class LogOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the assertions, since googletest runs TearDown even when SetUp fails.
    saved_level_ = zlog::max_level();
    stdout_path_ = dir_ / "stdout.txt";
    file_path_ = dir_ / "file.log";
    stdout_fd_ = ::open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    file_fd_ = ::open(file_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(stdout_fd_, 0);
    ASSERT_GE(file_fd_, 0);
    zlog::set_stdout_output(stdout_fd_);
    zlog::set_file_output(file_fd_);
    zlog::set_max_level(zlog::Level::Debug);
  }
  void TearDown() override {
    // Redirect before closing, or zlog would still hold closed descriptors.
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
