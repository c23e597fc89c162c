/*
 * Starts a helper program with descriptor 1 closed, waits for it, and reads back the log file it
 * wrote in the folder given as its argument. The helper's exit status is checked before the file,
 * because a single line proves something only if the log file really landed on descriptor 1.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/native/support/log_outputs.h"

extern char** environ;

namespace {

TEST(LogClosedStdout, AProgramStartedWithoutStandardOutputWritesEachLineOnceIntoTheFile) {
  logtest::TempDir dir;
  const std::string helper = ZORVI_BINARY_DIR "/tests/native/shell/core/log_closed_stdout_helper";
  const std::string folder = dir.text("logs");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // POSIX hands out the lowest free descriptor, so with 0 still open the first file the child
  // opens becomes its descriptor 1.
  posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  // The pointers lead into helper and folder, so both strings must live until posix_spawn returns.
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ), 0) << helper;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the log file did not take descriptor 1, so this test shows nothing";

  const auto lines = logtest::split_lines(logtest::read_file(folder + "/zorvi.log"));
  ASSERT_EQ(lines.size(), 1u) << "standard output's lines went into the file that took its descriptor";
  EXPECT_THAT(lines[0], ::testing::EndsWith("[zorvi_lib][INFO] written once"));
}

}  // namespace
