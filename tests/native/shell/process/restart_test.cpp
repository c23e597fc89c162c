// A restart after the executable was replaced (as an update does) starts the
// new file at the same path with the same arguments, not the old image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/native/shell/fs/fs_fixture.h"

namespace {

using namespace fstest;

class Restart : public TempRoot {};

TEST_F(Restart, StartsTheInstalledExecutableWithTheSameArguments) {
  const std::string probe = root + "/bin/probe";
  stdfs::create_directories(root + "/bin");
  stdfs::copy_file(std::string(ZORVI_BINARY_DIR "/tests/native/shell/process/restart_probe"), probe);
  const std::string out = root + "/runs";

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("PROBE_OUT", out.c_str(), 1);
    ::execl(probe.c_str(), probe.c_str(), "zorvi://auth?code=1", "--flag", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The second run is not our child; wait for its line.
  std::vector<std::string> lines;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       lines.size() < 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::istringstream in(read_file(out));
    lines.clear();
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 2u) << read_file(out);
  struct stat now;
  ASSERT_EQ(::stat(probe.c_str(), &now), 0);
  const std::string rest = " " + probe + " zorvi://auth?code=1 --flag";
  EXPECT_NE(lines[0], std::to_string(now.st_ino) + rest) << "the first run already was the new file";
  EXPECT_EQ(lines[1], std::to_string(now.st_ino) + rest) << "the restart did not start the installed file";
}

}  // namespace
