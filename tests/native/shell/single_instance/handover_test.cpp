// Two (and more) real processes: si_host runs only the single-instance plug-in
// with the program's callback, under a runtime folder of the test's own.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/single_instance/frame.h"
#include "shell/single_instance/single_instance.h"
#include "tests/native/support/temp_dir.h"

namespace si = shell::single_instance;

namespace {

const std::string kHost = std::string(ZORVI_BINARY_DIR "/tests/native/shell/single_instance/si_host");
constexpr const char* kId = "io.zorvi.app";

// How long a wait for what should come at once may take: far above what a
// loaded machine needs, so that only what never comes fails.
constexpr int kWaitMs = 60000;

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A child process with its standard output (and error) read through a pipe.
class Proc {
 public:
  // `read_deadline_ms`: the running instance's read deadline, when given.
  Proc(const std::vector<std::string>& args, const std::string& runtime_dir, const char* callback = "",
       const std::string& program = kHost, const std::string& read_deadline_ms = "") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
      setenv("SI_CALLBACK", callback, 1);
      setenv("SI_READ_DEADLINE_MS", read_deadline_ms.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];
  }
  ~Proc() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }

  // Reads output until a line holding `text` appears; false after `ms`.
  bool wait_for(const std::string& text, int ms = kWaitMs) {
    long long end = now_ms() + ms;
    while (output_.find(text) == std::string::npos) {
      long long left = end - now_ms();
      if (left <= 0 || !read_some(static_cast<int>(left))) return output_.find(text) != std::string::npos;
    }
    return true;
  }

  // Reads output until `text` has appeared `n` times; false after `ms`.
  bool wait_for_count(const std::string& text, std::size_t n, int ms = kWaitMs) {
    long long end = now_ms() + ms;
    for (;;) {
      std::size_t seen = 0;
      for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + text.size()))
        ++seen;
      if (seen >= n) return true;
      long long left = end - now_ms();
      if (left <= 0 || !read_some(static_cast<int>(left))) return false;
    }
  }

  // The exit status (as waitpid gives it); nullopt while still running after `ms`.
  std::optional<int> wait_exit(int ms = kWaitMs) {
    long long end = now_ms() + ms;
    while (!status_) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = st;
        break;
      }
      if (now_ms() >= end) return std::nullopt;
      usleep(10000);
    }
    while (read_some(0)) {
    }
    return status_;
  }

  void signal(int sig) { kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  bool read_some(int ms) {
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string output_;
  std::optional<int> status_;
};

bool exited_zero(const std::optional<int>& status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

std::string record_for(const std::string& list) {
  return "record zorvi_lib [single-instance] ### a new app instance was opened with " + list +
         " and the deep link event was already triggered";
}

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("zorvi-si");
    dir_ = temp_->text();
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    socket_ = si::socket_path(dir_, kId);
  }
  void TearDown() override { temp_.reset(); }

  // A running instance, ready for hand-overs (with the read deadline given, if any).
  std::unique_ptr<Proc> start_primary(const std::string& read_deadline_ms = "") {
    auto p = std::make_unique<Proc>(std::vector<std::string>{}, dir_, "", kHost, read_deadline_ms);
    EXPECT_TRUE(p->wait_for("started")) << p->output();
    return p;
  }

  std::string frame(const std::vector<std::string>& args) { return *si::encode_frame("/tmp", args); }

  std::optional<zorvi::testing::TempDir> temp_;
  std::string dir_;
  std::string socket_;
};

TEST_F(Handover, SecondLaunchHandsOverAndEndsWithZero) {
  auto primary = start_primary();
  Proc second({"zorvi://auth/callback?code=abc"}, dir_);
  auto status = second.wait_exit();
  EXPECT_TRUE(exited_zero(status)) << second.output();
  // It never got past the plug-in: it did not run as an instance, logged nothing.
  EXPECT_EQ(second.output().find("started"), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("record"), std::string::npos) << second.output();

  std::string record = record_for("[\"" + kHost + "\", \"zorvi://auth/callback\"]");
  ASSERT_TRUE(primary->wait_for("focus main")) << primary->output();
  const std::string& out = primary->output();
  std::size_t emit = out.find("emit deep-link://new-url [\"zorvi://auth/callback?code=abc\"]");
  std::size_t rec = out.find(record);
  std::size_t focus = out.find("focus main");
  ASSERT_NE(emit, std::string::npos) << out;
  ASSERT_NE(rec, std::string::npos) << out;
  EXPECT_LT(emit, rec);
  EXPECT_LT(rec, focus);
  // The sign-in code went to the event only, never into a record.
  EXPECT_EQ(out.find("code=abc", out.find('\n', emit)), std::string::npos) << out;
}

TEST_F(Handover, AfterTheRunningInstanceIsKilledANewLaunchTakesOver) {
  auto first = start_primary();
  first->signal(SIGKILL);
  ASSERT_TRUE(first->wait_exit());
  struct stat st {};
  ASSERT_EQ(stat(socket_.c_str(), &st), 0) << "the killed instance leaves its socket behind";

  auto next = start_primary();
  Proc third({}, dir_);
  EXPECT_TRUE(exited_zero(third.wait_exit())) << third.output();
  EXPECT_EQ(third.output().find("started"), std::string::npos) << third.output();
  EXPECT_TRUE(next->wait_for(record_for("[\"" + kHost + "\"]"))) << next->output();
}

// The answer comes whatever the callback did, and the instance goes on serving.
TEST_F(Handover, FailingCallbackIsStillAnswered) {
  Proc primary({}, dir_, "throw");
  ASSERT_TRUE(primary.wait_for("started")) << primary.output();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(si::hand_over(socket_, frame({"/again"}))) << i;
  }
  // Both callbacks ran (and failed) and the instance still runs.
  EXPECT_TRUE(primary.wait_for_count("throwing\n", 2)) << primary.output();
  EXPECT_TRUE(primary.wait_for_count("record zorvi_shell::single_instance second-instance callback failed", 2))
      << primary.output();
  EXPECT_FALSE(primary.wait_exit(100)) << primary.output();
}

// Before a restart the running instance gives up lock and socket, so that the
// new process becomes the running instance while the old one still lives.
TEST_F(Handover, ReleasedInstanceHandsTheRoleOn) {
  auto old = start_primary();
  old->signal(SIGUSR1);
  ASSERT_TRUE(old->wait_for("released")) << old->output();
  struct stat st {};
  EXPECT_NE(stat(socket_.c_str(), &st), 0) << "the socket is removed";

  auto next = start_primary();
  Proc launch({"zorvi://auth/callback?code=r"}, dir_);
  EXPECT_TRUE(exited_zero(launch.wait_exit())) << launch.output();
  EXPECT_TRUE(next->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=r\"]")) << next->output();
  EXPECT_EQ(old->output().find("emit"), std::string::npos) << old->output();
}

// A restart that could not start the new process takes lock and socket back:
// the old process is the running instance again. Once another process has
// taken the role, it stays with that one.
TEST_F(Handover, ReleasedInstanceTakesTheRoleBackUnlessAnotherTookIt) {
  auto old = start_primary();
  old->signal(SIGUSR1);
  ASSERT_TRUE(old->wait_for("released")) << old->output();
  old->signal(SIGUSR2);
  ASSERT_TRUE(old->wait_for("reclaimed\n")) << old->output();
  struct stat st {};
  EXPECT_EQ(stat(socket_.c_str(), &st), 0) << "the socket is back";
  {
    Proc launch({"zorvi://auth/callback?code=back"}, dir_);
    EXPECT_TRUE(exited_zero(launch.wait_exit())) << launch.output();
    EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
    EXPECT_TRUE(old->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=back\"]")) << old->output();
  }

  old->signal(SIGUSR1);
  ASSERT_TRUE(old->wait_for_count("released", 2)) << old->output();
  auto next = start_primary();
  old->signal(SIGUSR2);
  ASSERT_TRUE(old->wait_for("not reclaimed\n")) << old->output();
  Proc launch({"zorvi://auth/callback?code=next"}, dir_);
  EXPECT_TRUE(exited_zero(launch.wait_exit())) << launch.output();
  EXPECT_TRUE(next->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=next\"]")) << next->output();
  EXPECT_EQ(old->output().find("code=next"), std::string::npos) << old->output();
}

// A restart whose program cannot be started (here a folder stands at the
// program's path) is refused, and the running instance keeps its role: the
// next launch still hands over to it.
TEST_F(Handover, FailedRestartKeepsTheLockAndTheSocket) {
  const std::string program = dir_ + "/program";
  {
    std::ifstream src(kHost, std::ios::binary);
    std::ofstream dst(program, std::ios::binary);
    dst << src.rdbuf();
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  Proc old({}, dir_, "", program);
  ASSERT_TRUE(old.wait_for("started")) << old.output();
  ASSERT_EQ(unlink(program.c_str()), 0);
  ASSERT_EQ(mkdir(program.c_str(), 0700), 0);

  old.signal(SIGHUP);
  ASSERT_TRUE(old.wait_for("restart ")) << old.output();
  EXPECT_TRUE(old.wait_for("restart rejected failed to restart: ")) << old.output();
  struct stat st {};
  EXPECT_EQ(stat(socket_.c_str(), &st), 0) << "the socket is back";
  Proc launch({"zorvi://auth/callback?code=after"}, dir_);
  EXPECT_TRUE(exited_zero(launch.wait_exit())) << launch.output();
  EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
  EXPECT_TRUE(old.wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=after\"]")) << old.output();
}

// Arguments longer than a frame holds: the launch still hands over (the
// program path alone, so the running instance focuses its window), warns on
// standard error and ends with 0; it never starts as an instance of its own.
TEST_F(Handover, ArgumentsTooLongForAFrameHandOverTheProgramPathAlone) {
  auto primary = start_primary();
  const std::string long_link = "zorvi://auth/callback?code=" + std::string(70 * 1024, 'x');
  const std::vector<std::vector<std::string>> launches = {
      {long_link},
      {"zorvi://auth/callback?code=short", std::string(40 * 1024, 'a'), std::string(40 * 1024, 'b')},
  };
  std::size_t n = 0;
  for (const auto& args : launches) {
    SCOPED_TRACE(n);
    Proc launch(args, dir_);
    auto status = launch.wait_exit();
    EXPECT_TRUE(exited_zero(status)) << launch.output().substr(0, 500);
    EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output().substr(0, 500);
    EXPECT_NE(
        launch.output().find("single instance: the arguments are longer than a hand-over can carry (65536 bytes)"),
        std::string::npos)
        << launch.output().substr(0, 500);
    ++n;
    EXPECT_TRUE(primary->wait_for_count(record_for("[\"" + kHost + "\"]"), n)) << primary->output().substr(0, 2000);
    EXPECT_TRUE(primary->wait_for_count("focus main", n)) << primary->output().substr(0, 2000);
  }
  EXPECT_EQ(primary->output().find("emit"), std::string::npos) << primary->output().substr(0, 2000);
  EXPECT_EQ(primary->output().find("xxxx"), std::string::npos) << "the long arguments reached the running instance";
}

constexpr const char* kWaiting = "single instance: waiting for the running instance to take this launch (at most 30 s)";

// A hand-over socket of the test's own, served by hand.
class HandOverSocket {
 public:
  explicit HandOverSocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 4) == 0;
  }
  ~HandOverSocket() { close(fd_); }
  bool ok() const { return ok_; }

  // Takes the next connection and its whole frame; answers 1 when `answer`,
  // else hangs up without answering. The frame's data, or "" when none came.
  std::string serve(bool answer) {
    pollfd l{fd_, POLLIN, 0};
    if (poll(&l, 1, 60000) != 1) return "";
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return "";
    std::string got;
    while (si::decode_frame(got).kind == si::Decoded::Kind::NeedMore) {
      pollfd p{c, POLLIN, 0};
      char buf[4096];
      ssize_t n = poll(&p, 1, 10000) == 1 ? recv(c, buf, sizeof buf, 0) : -1;
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    if (answer) send(c, &si::kAnswer, 1, MSG_NOSIGNAL);
    close(c);
    return got;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

int hold_lock(const std::string& dir) {
  int fd = open(si::lock_path(dir, kId).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The lock's holder has not begun to listen yet (a program still starting):
// the launch waits, says so after a few seconds, and hands over once the
// socket is there. It never starts beside the holder.
TEST_F(Handover, LockHeldWithoutASocketWaitsForTheHolder) {
  int lock = hold_lock(dir_);
  ASSERT_GE(lock, 0);
  Proc launch({"zorvi://auth/callback?code=late"}, dir_);
  ASSERT_TRUE(launch.wait_for(kWaiting, 60000)) << launch.output();
  EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();

  HandOverSocket server(socket_);
  ASSERT_TRUE(server.ok());
  std::string got = server.serve(true);
  EXPECT_NE(got.find("zorvi://auth/callback?code=late"), std::string::npos) << got;
  EXPECT_TRUE(exited_zero(launch.wait_exit(60000))) << launch.output();
  EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
  close(lock);
}

// A hand-over that is not acknowledged is not reported as done. While the
// lock is held the launch tries again; once no process holds it, the launch
// becomes the running instance.
TEST_F(Handover, UnansweredHandoverIsTriedAgainWhileTheLockIsHeld) {
  for (bool holder_ends : {false, true}) {
    SCOPED_TRACE(holder_ends ? "the holder ends" : "the holder stays");
    std::remove(socket_.c_str());
    int lock = hold_lock(dir_);
    ASSERT_GE(lock, 0);
    auto server = std::make_unique<HandOverSocket>(socket_);
    ASSERT_TRUE(server->ok());
    Proc launch({"zorvi://auth/callback"}, dir_);
    EXPECT_NE(server->serve(false), "");
    if (holder_ends) {
      server.reset();
      close(lock);
      EXPECT_TRUE(launch.wait_for("started", 60000)) << launch.output();
      EXPECT_FALSE(launch.wait_exit(200));
    } else {
      EXPECT_NE(server->serve(true), "");
      EXPECT_TRUE(exited_zero(launch.wait_exit(60000))) << launch.output();
      EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
      close(lock);
    }
  }
}

// A running instance that does not answer (stopped here, as a busy or
// swapping one would be): a launch waits for it, says so, and hands over as
// soon as it answers again.
TEST_F(Handover, StoppedInstanceIsWaitedFor) {
  auto primary = start_primary();
  primary->signal(SIGSTOP);
  Proc launch({"zorvi://auth/callback?code=wait"}, dir_);
  ASSERT_TRUE(launch.wait_for(kWaiting, 60000)) << launch.output();
  primary->signal(SIGCONT);
  EXPECT_TRUE(exited_zero(launch.wait_exit(60000))) << launch.output();
  EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
  EXPECT_TRUE(primary->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=wait\"]")) << primary->output();
}

// One that stays stopped: after 30 s the launch ends with 0 and says why,
// without ever starting as an instance; its arguments wait in the running
// instance's queue and reach it when it goes on.
TEST_F(Handover, LaunchBesideAStoppedInstanceEndsWithZero) {
  auto primary = start_primary();
  primary->signal(SIGSTOP);
  Proc launch({"zorvi://auth/callback?code=queued"}, dir_);
  auto status = launch.wait_exit(120000);
  primary->signal(SIGCONT);
  EXPECT_TRUE(exited_zero(status)) << launch.output();
  EXPECT_NE(launch.output().find(kWaiting), std::string::npos) << launch.output();
  EXPECT_NE(launch.output().find("single instance: the running instance did not answer within 30 s; it takes this "
                                 "launch's arguments when it answers again"),
            std::string::npos)
      << launch.output();
  EXPECT_EQ(launch.output().find("started"), std::string::npos) << launch.output();
  EXPECT_TRUE(primary->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=queued\"]"))
      << primary->output();
}

// Frames sent by hand to a running instance: what is answered, what reaches
// the callback.
struct RawCase {
  const char* name;
  std::string bytes;
  bool answered;
  bool handled;
};

std::string raw_header(std::uint32_t tag, std::uint32_t length) {
  std::string out;
  for (std::uint32_t v : {tag, length})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

class RawFrames : public Handover, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawFrames, AnswerAndCallback) {
  auto primary = start_primary();
  const RawCase& c = GetParam();
  EXPECT_EQ(si::hand_over(socket_, c.bytes), c.answered);
  // A proper hand-over afterwards is always served, and its record comes after
  // any record of the case above.
  ASSERT_TRUE(si::hand_over(socket_, frame({"/marker"})));
  ASSERT_TRUE(primary->wait_for(record_for("[\"/marker\"]"))) << primary->output();
  bool handled = primary->output().find(record_for("[\"/case\"]")) != std::string::npos;
  EXPECT_EQ(handled, c.handled) << primary->output();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawFrames,
    ::testing::Values(
        RawCase{"proper", *si::encode_frame("/tmp", {"/case"}), true, true},
        RawCase{"other_tag_answered_and_ignored", raw_header(1541, 7) + std::string("/t|/case\0", 9), true, false},
        RawCase{"oversized_refused", raw_header(1542, si::kMaxData + 1) + std::string(64, 'x'), false, false},
        RawCase{"incomplete_dropped_at_deadline", raw_header(1542, 100) + "/t|/case", false, false}),
    [](const ::testing::TestParamInfo<RawCase>& param_info) { return std::string(param_info.param.name); });

int connect_raw(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connections that never send a whole frame wait for the read deadline; a
// hand-over that comes meanwhile is served at once. The deadline is set past
// the test's end, so the silent ones surely still wait while it is served.
TEST_F(Handover, SilentClientsDoNotStallLaterHandovers) {
  auto primary = start_primary(std::to_string(10 * kWaitMs));
  int silent = connect_raw(socket_);
  ASSERT_GE(silent, 0);
  int partial = connect_raw(socket_);
  ASSERT_GE(partial, 0);
  ASSERT_EQ(send(partial, "\x06\x06", 2, MSG_NOSIGNAL), 2);

  Proc second({"zorvi://auth/callback?code=1"}, dir_);
  EXPECT_TRUE(exited_zero(second.wait_exit())) << second.output();
  EXPECT_TRUE(primary->wait_for("emit deep-link://new-url [\"zorvi://auth/callback?code=1\"]")) << primary->output();
  for (int fd : {silent, partial}) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "a silent client was answered or dropped before its deadline";
    close(fd);
  }
}

// At its read deadline the running instance drops a connection that sent no
// whole frame, without an answer.
TEST_F(Handover, SilentClientsAreDroppedAtTheReadDeadline) {
  auto primary = start_primary("200");
  int silent = connect_raw(socket_);
  ASSERT_GE(silent, 0);
  int partial = connect_raw(socket_);
  ASSERT_GE(partial, 0);
  ASSERT_EQ(send(partial, "\x06\x06", 2, MSG_NOSIGNAL), 2);
  for (int fd : {silent, partial}) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kWaitMs), 1);
    char c = 0;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0);
    close(fd);
  }
  EXPECT_TRUE(primary->wait_for_count("hand-over dropped: no complete frame before the deadline", 2))
      << primary->output();
}

// Another user connects: a child drops to uid 65534 (nobody), optionally
// keeping the right to pass file permissions, so that the connection reaches
// the socket and only the peer check stands in its way.
enum ChildResult { kRefused = 10, kAnswered = 11, kSetupFailed = 12, kNoConnect = 13 };

int as_other_user(const std::string& path, const std::string& frame, bool pass_file_permissions) {
  pid_t pid = fork();
  if (pid == 0) {
    if (pass_file_permissions && prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) _exit(kSetupFailed);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(kSetupFailed);
    if (geteuid() != 65534) _exit(kSetupFailed);
    if (pass_file_permissions) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
      if (syscall(SYS_capset, &header, data) != 0) _exit(kSetupFailed);
    }
    int fd = connect_raw(path);
    if (fd < 0) _exit(kNoConnect);
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1) _exit(kSetupFailed);
    char c = 0;
    _exit(recv(fd, &c, 1, 0) == 1 ? kAnswered : kRefused);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Handover, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto primary = start_primary();
  // Let uid 65534 walk to the socket, so that the connection itself is tried
  // (after the start: the plug-in takes no runtime folder that others may enter).
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  std::string f = frame({"/other-user", "zorvi://auth/callback?code=x"});

  // With file permissions passed, the peer check refuses: the connection is
  // closed without an answer.
  EXPECT_EQ(as_other_user(socket_, f, true), kRefused);
  // Without, the socket file itself keeps the other user out.
  EXPECT_EQ(as_other_user(socket_, f, false), kNoConnect);

  ASSERT_TRUE(si::hand_over(socket_, frame({"/same-user"})));
  ASSERT_TRUE(primary->wait_for(record_for("[\"/same-user\"]"))) << primary->output();
  EXPECT_EQ(primary->output().find("/other-user"), std::string::npos) << primary->output();
  EXPECT_EQ(primary->output().find("deep-link://new-url"), std::string::npos) << primary->output();
}

}  // namespace
