/*
 * Exercises opening the log file on real temporary folders: the size found at opening decides
 * between appending and starting empty, and a failure arrives as an exception naming the step and
 * path. Size is looked at only on opening, so a file may outgrow the limit while records are still
 * being written to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/core/error.h"
#include "tests/native/support/log_outputs.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Directory iteration has no fixed order, which does not matter to the caller here because it
// expects a single name.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(LogFileRule, AtStartAFileOverTheLimitIsReplacedAndOthersAreAppendedTo) {
  struct Case {
    const char* name;
    std::optional<std::size_t> existing_size;  // none: no file yet
    // Whether the old content must still precede the new line; false also covers the case with no
    // old content at all.
    bool kept;
  };
  const Case cases[] = {
      {"no file yet", std::nullopt, false}, {"empty file", 0, true},         {"just under the limit", 39999, true},
      {"exactly the limit", 40000, true},   {"one byte over", 40001, false}, {"far over", 250000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logtest::TempDir dir;
    const std::string folder = dir.text("data/io.example.app/logs");  // parents are missing too
    const std::string path = folder + "/zorvi.log";
    std::string old;
    if (c.existing_size) {
      fs::create_directories(folder);
      // One byte is held back for the newline, so 40001 becomes 40000 letters plus the line end.
      // The min keeps size 0 from wrapping round, as the subtraction is unsigned.
      old = std::string(*c.existing_size - std::min<std::size_t>(*c.existing_size, 1), 'o');
      if (*c.existing_size) old += '\n';
      logtest::write_file(path, old);
      ASSERT_EQ(fs::file_size(path), *c.existing_size);
    }

    int fd = zlog::open_log_file(folder, "zorvi.log");
    ASSERT_GE(fd, 0);
    const std::string line = "[2025-06-01][08:15:42][zorvi_lib][INFO] appended\n";
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);

    // Up to 40000 bytes the new line follows the old text; from 40001 on it stands alone.
    EXPECT_EQ(logtest::read_file(path), c.kept ? old + line : line);
    EXPECT_THAT(entries_of(folder), ::testing::ElementsAre("zorvi.log")) << "nothing is moved aside";
  }
}

class LogFileGrowth : public logtest::LogOutputsTest {};

TEST_F(LogFileGrowth, AFileThatGrowsPastTheLimitIsUntouchedUntilTheNextStart) {
  const std::string folder = dir_.text("logs");
  int fd = zlog::open_log_file(folder, "zorvi.log");
  ASSERT_GE(fd, 0);
  zlog::set_file_output(fd);
  const std::string payload(500, 'p');
  // The payloads alone come to 120 x 500 = 60000 bytes, so the file passes the limit well before
  // the last record.
  for (int i = 0; i < 120; ++i) ZLOG_INFO("zorvi_lib", std::to_string(i) + " " + payload);
  // Give the logger the fixture's descriptor back before closing this one; otherwise later records
  // would go to a closed number, or to whatever file reuses it.
  zlog::set_file_output(file_fd_);
  ::close(fd);

  const std::string path = folder + "/zorvi.log";
  const auto lines = logtest::split_lines(logtest::read_file(path));
  ASSERT_EQ(lines.size(), 120u);
  // Record 0 still at the front and 119 at the end show that nothing was dropped or restarted
  // midway.
  EXPECT_THAT(lines.front(), ::testing::EndsWith("[zorvi_lib][INFO] 0 " + payload));
  EXPECT_THAT(lines.back(), ::testing::EndsWith("[zorvi_lib][INFO] 119 " + payload));
  EXPECT_GT(fs::file_size(path), zlog::kLogFileSizeLimit);

  // The next start replaces it.
  fd = zlog::open_log_file(folder, "zorvi.log");
  ::close(fd);
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(LogFileRule, AFolderOrFileThatCannotBeSetUpFailsWithTheStepAndThePath) {
  logtest::TempDir dir;
  logtest::write_file(dir.text("plain-file"), "not a folder");
  // A directory cannot be opened for writing, whatever the user's rights, so the folder step
  // succeeds and the file step fails.
  fs::create_directories(dir.text("logs/zorvi.log"));  // a folder where the file should be
  struct Case {
    const char* name;
    std::string folder;
    std::string expected;
  };
  const Case cases[] = {
      {"folder below a regular file", dir.text("plain-file/io.example.app/logs"),
       "failed to create the log folder " + dir.text("plain-file/io.example.app/logs") + ": Not a directory"},
      {"the log file is a folder", dir.text("logs"),
       "failed to open the log file " + dir.text("logs/zorvi.log") + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      int fd = zlog::open_log_file(c.folder, "zorvi.log");
      ::close(fd);
      ADD_FAILURE() << "no error";
    } catch (const shell::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.expected));
    }
  }
}

}  // namespace
