/*
 * Puts the logger's two outputs under strain: many threads writing at once, an output that refuses
 * every write, and a pipe nobody reads. Tests that swap in their own descriptors capture stderr
 * around the log calls, where failed writes are reported, then restore the fixture's descriptors
 * before closing their own. The other output must hold the complete records each time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <regex>
#include <thread>

#include "tests/native/support/log_outputs.h"

namespace {

using ::testing::HasSubstr;

class LogOutputs : public logtest::LogOutputsTest {};

// Checks that `text` holds exactly `threads` x `per_thread` whole lines of the
// writers below, each thread's lines in the order it wrote them.
void expect_whole_lines(const std::string& text, int threads, int per_thread, std::size_t payload) {
  // The thread number is matched as a single digit, so this works for at most ten writers.
  const std::regex line_re(std::string("^") + logtest::kStampPattern +
                           R"(\[worker-([0-9])\]\[INFO\] thread ([0-9]) line ([0-9]+) ([a-z]+)$)");
  // Line number expected next from each thread; a thread not seen yet starts at 0, the map's
  // default value.
  std::map<int, int> next;
  int total = 0;
  for (const auto& line : logtest::split_lines(text)) {
    std::smatch m;
    // A fatal assertion leaves only this helper, so the caller still goes on to check its other
    // output.
    ASSERT_TRUE(std::regex_match(line, m, line_re)) << "torn line: " << line.substr(0, 200);
    const int t = std::stoi(m[1]);
    ASSERT_EQ(std::stoi(m[2]), t);
    ASSERT_EQ(std::stoi(m[3]), next[t]) << "thread " << t << " out of order";
    // Each thread fills its payload with its own letter, thread 2 with "c" for example, so bytes
    // from another thread or a shortened payload show up here.
    ASSERT_EQ(m[4].str(), std::string(payload, static_cast<char>('a' + t)));
    ++next[t];
    ++total;
  }
  EXPECT_EQ(total, threads * per_thread);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogOutputs, EightThreadsNeverInterleaveWithinALine) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  constexpr std::size_t kPayload = 5000;  // longer than a pipe's atomic write
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      const std::string target = "worker-" + std::to_string(t);
      const std::string payload(kPayload, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i)
        ZLOG_INFO(target, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + payload);
    });
  }
  // Every writer must be done before the outputs are read; each should then hold 8 x 400 = 3200
  // lines.
  for (auto& w : writers) w.join();
  expect_whole_lines(stdout_text(), kThreads, kLines, kPayload);
  expect_whole_lines(file_text(), kThreads, kLines, kPayload);
}

TEST_F(LogOutputs, AFailedWriteIsReportedAndTheOtherOutputStillGetsTheLine) {
  struct Case {
    const char* failing_name;
    bool fail_file;
  };
  for (const Case c : {Case{"the log file", true}, Case{"standard output", false}}) {
    SCOPED_TRACE(c.failing_name);
    // Linux fails every write to this device with ENOSPC, which gives the "No space left on
    // device" text expected below.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The name differs between the two cases because the file is opened for appending in a shared
    // folder; with one name the second case would find four lines instead of two.
    const std::string good_path = dir_.text(std::string(c.fail_file ? "out" : "file") + "-good.txt");
    int good = ::open(good_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(good, 0);
    zlog::set_file_output(c.fail_file ? full : good);
    zlog::set_stdout_output(c.fail_file ? good : full);

    ::testing::internal::CaptureStderr();
    ZLOG_WARN("zorvi_lib", "first");
    // A second record shows that a failed write does not switch the output off: it is tried, and
    // reported, again.
    ZLOG_INFO("zorvi_lib", "second");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Restore both outputs before the descriptors are closed, so the logger never holds a closed
    // number.
    zlog::set_file_output(file_fd_);
    zlog::set_stdout_output(stdout_fd_);
    ::close(full);
    ::close(good);

    EXPECT_THAT(err, HasSubstr(std::string("failed to write a log record to ") + c.failing_name +
                               " (No space left on device): ["));
    EXPECT_THAT(err, HasSubstr("[zorvi_lib][WARN] first\n"));
    EXPECT_THAT(err, HasSubstr("[zorvi_lib][INFO] second\n"));
    const auto lines = logtest::split_lines(logtest::read_file(good_path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("[zorvi_lib][WARN] first"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("[zorvi_lib][INFO] second"));
  }
}

TEST_F(LogOutputs, AStandardOutputPipeWithoutReaderDoesNotKillTheProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: a write raises SIGPIPE
  zlog::set_stdout_output(fds[1]);

  ::testing::internal::CaptureStderr();
  // By default SIGPIPE ends the process, so reaching the next line is itself part of the test; the
  // write has to come back as EPIPE, "Broken pipe".
  ZLOG_ERROR("zorvi_lib", "still here");
  const std::string err = ::testing::internal::GetCapturedStderr();
  zlog::set_stdout_output(stdout_fd_);
  ::close(fds[1]);

  EXPECT_THAT(err, HasSubstr("failed to write a log record to standard output (Broken pipe): "));
  EXPECT_THAT(file_text(), ::testing::EndsWith("[zorvi_lib][ERROR] still here\n"));
  sigset_t pending;
  sigemptyset(&pending);
  // A signal raised while blocked stays pending and would strike as soon as it is unblocked, so it
  // must have been consumed.
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
  sigset_t mask;
  // With a null set the call changes nothing and only reads this thread's current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "SIGPIPE was left blocked";
}

}  // namespace
