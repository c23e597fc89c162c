// The single-instance plug-in (see single_instance.h). It is the first of the
// program's plug-ins: a second launch hands over and ends inside setup(),
// before any other plug-in, the log or a window has started.
#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "shell/core/log.h"
#include "shell/core/process_args.h"
#include "shell/plugins.h"
#include "shell/single_instance/frame.h"
#include "shell/single_instance/single_instance.h"

namespace shell::single_instance {

namespace {

constexpr std::string_view kTarget = "zorvi_shell::single_instance";

bool private_folder(const std::string& path, bool follow) {
  struct stat st {};
  int rc = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path name only (never the abstract namespace, which other users reach).
  if (path.empty() || path[0] != '/' || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::string runtime_folder(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/' && private_folder(xdg, true)) return xdg;
  std::string fallback = std::string(g_get_tmp_dir()) + "/" + identifier + "-" + std::to_string(geteuid());
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return private_folder(fallback, false) ? fallback : "";
}

std::string lock_path(const std::string& folder, const std::string& identifier) {
  return folder + "/" + identifier + "-sim.lock";
}

std::string socket_path(const std::string& folder, const std::string& identifier) {
  return folder + "/" + identifier + "-sic.sock";
}

namespace {
std::atomic<int> read_deadline_ms{kReadDeadlineMs};
}  // namespace

void set_read_deadline_ms(int ms) { read_deadline_ms = ms; }

namespace {

// What one connection to the hand-over socket came to.
enum class Attempt {
  Answered,    // the running instance took the frame and answered 1
  NoListener,  // nothing accepts connections there (yet), or its queue is full
  Dropped,     // the connection ended without the answer
  NoAnswer,    // the whole frame was sent, but no answer came before `end`
  Cut,         // `end` came before the whole frame was sent
};

// The longest single wait, so that `tick` runs now and then.
constexpr int kSliceMs = 250;

// Connects, sends `frame` and waits for the answer until `end` (now_ms()
// time), calling `tick` at least every kSliceMs while it waits.
Attempt attempt(const std::string& path, std::string_view frame, long long end, const std::function<void()>& tick) {
  sockaddr_un addr;
  if (!fill_address(path, addr)) return Attempt::NoListener;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Attempt::NoListener;
  auto slice = [end] { return static_cast<int>(std::clamp<long long>(end - now_ms(), 1, kSliceMs)); };
  auto set_send_timeout = [fd](int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  };
  // Bounds connect() (a full backlog) and the writes.
  set_send_timeout(slice());
  Attempt result = Attempt::NoListener;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    result = Attempt::Dropped;
    std::size_t sent = 0;
    while (sent < frame.size()) {
      ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now_ms() < end) {
        tick();
        set_send_timeout(slice());
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) result = Attempt::Cut;
      break;
    }
    while (sent == frame.size()) {
      if (now_ms() >= end) {
        result = Attempt::NoAnswer;
        break;
      }
      pollfd p{fd, POLLIN, 0};
      int rc = poll(&p, 1, slice());
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) break;
      if (rc == 0) {
        tick();
        continue;
      }
      unsigned char answer = 0;
      ssize_t n = recv(fd, &answer, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n == 1 && answer == kAnswer) result = Attempt::Answered;
      break;
    }
  }
  close(fd);
  return result;
}

}  // namespace

bool hand_over(const std::string& path, std::string_view frame, int deadline_ms) {
  return attempt(path, frame, now_ms() + deadline_ms, [] {}) == Attempt::Answered;
}

namespace {

using plugins::SecondInstanceCallback;

// One accepted connection, read without blocking until its frame is whole or
// its deadline passes.
struct Connection {
  int fd = -1;
  std::string received;
  guint io_source = 0;
  guint timer_source = 0;
};

class Listener {
 public:
  static Listener& instance() {
    static Listener* l = new Listener();  // lives for the process
    return *l;
  }

  // Takes the lock: Running when this process is now the running instance,
  // Taken when another holds it, Unavailable when the lock file cannot be used.
  enum class Outcome { Running, Taken, Unavailable };
  Outcome acquire(const std::string& folder, const std::string& identifier) {
    std::lock_guard lock(mutex_);
    return take_lock(lock_path(folder, identifier));
  }

  // After release(): takes the lock and the hand-over socket back, as they
  // were before. False when this process never was the running instance, or
  // when another process took the role meanwhile.
  bool reclaim() {
    std::string lock_file, socket_file;
    AppHandle* app;
    SecondInstanceCallback callback;
    {
      std::lock_guard lock(mutex_);
      if (lock_fd_ >= 0 && listen_fd_ >= 0) return true;
      if (lock_file_.empty() || path_.empty() || !app_) return false;
      if (lock_fd_ < 0 && take_lock(lock_file_) != Outcome::Running) return false;
      socket_file = path_;
      app = app_;
      callback = callback_;
    }
    return listen_on(socket_file, *app, std::move(callback));
  }

 private:
  Outcome take_lock(const std::string& file) {
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Outcome::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      return err == EWOULDBLOCK ? Outcome::Taken : Outcome::Unavailable;
    }
    lock_fd_ = fd;
    lock_file_ = file;
    return Outcome::Running;
  }

 public:
  // With the lock held: replace any socket a crashed instance left behind and
  // listen on the main context.
  bool listen_on(const std::string& path, AppHandle& app, SecondInstanceCallback callback) {
    std::lock_guard lock(mutex_);
    if (lock_fd_ < 0) return false;
    sockaddr_un addr;
    if (!fill_address(path, addr)) return false;
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    mode_t old = umask(077);
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    // Launches made all at once wait in the queue until the main loop runs.
    if (rc != 0 || listen(fd, SOMAXCONN) != 0) {
      close(fd);
      return false;
    }
    listen_fd_ = fd;
    path_ = path;
    app_ = &app;
    callback_ = std::move(callback);
    listen_source_ = g_unix_fd_add(fd, G_IO_IN, &Listener::on_accept, this);
    return true;
  }

  void release() {
    std::lock_guard lock(mutex_);
    if (listen_source_) g_source_remove(listen_source_);
    listen_source_ = 0;
    if (listen_fd_ >= 0) {
      unlink(path_.c_str());
      close(listen_fd_);
      listen_fd_ = -1;
    }
    if (lock_fd_ >= 0) {
      close(lock_fd_);
      lock_fd_ = -1;
    }
  }

 private:
  static gboolean on_accept(gint fd, GIOCondition, gpointer) {
    for (;;) {
      int c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        break;  // EAGAIN: all pending connections taken
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.uid != geteuid()) {
        ZLOG_WARN(kTarget, "hand-over refused: the peer is not this user");
        close(c);
        continue;
      }
      auto* conn = new Connection();
      conn->fd = c;
      conn->io_source =
          g_unix_fd_add(c, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Listener::on_readable, conn);
      conn->timer_source = g_timeout_add(static_cast<guint>(read_deadline_ms.load()), &Listener::on_deadline, conn);
    }
    return G_SOURCE_CONTINUE;
  }

  static void finish(Connection* conn, bool answer) {
    if (conn->io_source) g_source_remove(conn->io_source);
    if (conn->timer_source) g_source_remove(conn->timer_source);
    if (answer) send(conn->fd, &kAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(conn->fd);
    delete conn;
  }

  static gboolean on_deadline(gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    conn->timer_source = 0;  // this source ends by returning REMOVE
    ZLOG_WARN(kTarget, "hand-over dropped: no complete frame before the deadline");
    finish(conn, false);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    bool eof = false;
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        conn->received.append(buf, static_cast<std::size_t>(n));
        if (conn->received.size() >= kHeaderSize + kMaxData) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) eof = true;
      break;
    }
    Decoded frame = decode_frame(conn->received);
    if (frame.kind == Decoded::Kind::NeedMore && !eof) return G_SOURCE_CONTINUE;

    conn->io_source = 0;  // this source ends by returning REMOVE
    switch (frame.kind) {
      case Decoded::Kind::OtherTag: finish(conn, true); break;
      case Decoded::Kind::Handover:
        instance().deliver(std::move(frame));
        finish(conn, true);
        break;
      case Decoded::Kind::TooLarge:
        ZLOG_WARN(kTarget, "hand-over refused: the frame is too large");
        finish(conn, false);
        break;
      case Decoded::Kind::NeedMore:
        finish(conn, false);  // closed before the frame was whole
        break;
    }
    return G_SOURCE_REMOVE;
  }

  void deliver(Decoded frame) {
    AppHandle* app;
    SecondInstanceCallback callback;
    {
      std::lock_guard lock(mutex_);
      app = app_;
      callback = callback_;
    }
    if (!app || !callback) return;
    try {
      callback(*app, std::move(frame.args), std::move(frame.cwd));
    } catch (const std::exception& e) {
      ZLOG_ERROR(kTarget, std::string("second-instance callback failed: ") + e.what());
    } catch (...) {
      ZLOG_ERROR(kTarget, "second-instance callback failed");
    }
  }

  std::mutex mutex_;
  int lock_fd_ = -1;
  std::string lock_file_;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  std::string path_;
  AppHandle* app_ = nullptr;
  SecondInstanceCallback callback_;
};

class SingleInstance final : public Plugin {
 public:
  explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string name() const override { return "single-instance"; }

  void setup(AppHandle& app, const Json&) override {
    const std::string& id = app.context().identifier;
    std::string folder = runtime_folder(id);
    if (folder.empty()) {
      std::fprintf(stderr, "single instance: no private runtime folder; starting without hand-over\n");
      return;
    }
    Listener& listener = Listener::instance();
    switch (listener.acquire(folder, id)) {
      case Listener::Outcome::Running:
        if (!listener.listen_on(socket_path(folder, id), app, callback_))
          std::fprintf(stderr, "single instance: cannot listen for hand-overs\n");
        return;
      case Listener::Outcome::Unavailable:
        std::fprintf(stderr, "single instance: cannot take the instance lock; starting without hand-over\n");
        return;
      case Listener::Outcome::Taken: break;
    }
    // Another instance runs: hand it our working directory and arguments.
    // Arguments that one frame cannot hold are not handed over: the running
    // instance gets the program path alone (and so only focuses its window).
    // A launch never opens a second window on its data while its lock is held.
    std::string cwd = current_dir_for_frame();
    std::vector<std::string> args = process_args();
    std::optional<std::string> frame = encode_frame(cwd, args);
    if (!frame) {
      args.resize(std::min<std::size_t>(args.size(), 1));
      frame = encode_frame(cwd, args);
      std::fprintf(stderr, "single instance: the arguments are longer than a hand-over can carry (%zu bytes); %s\n",
                   kMaxData, frame ? "they are left out" : "another instance runs");
      if (!frame) {
        std::fflush(nullptr);
        _exit(0);
      }
    }
    if (wait_for_holder(folder, id, *frame)) {
      // The holder has gone meanwhile and this process took the lock: it is
      // the running instance now.
      if (!listener.listen_on(socket_path(folder, id), app, callback_))
        std::fprintf(stderr, "single instance: cannot listen for hand-overs\n");
      return;
    }
    std::fflush(nullptr);
    _exit(0);
  }

 private:
  // Hands `frame` over to the process that holds the lock. The holder may be
  // starting (its socket not there yet), busy, or stopped: the launch tries
  // again for as long as the lock is held, at most kHandoverWaitMs. True only
  // when the holder has ended meanwhile and this process took the lock; false
  // when the launch is to end (handed over, or given up).
  static bool wait_for_holder(const std::string& folder, const std::string& id, std::string_view frame) {
    const long long start = now_ms();
    const long long end = start + kHandoverWaitMs;
    bool noticed = false;
    auto notice = [&] {
      if (noticed || now_ms() - start < kHandoverNoticeMs) return;
      noticed = true;
      std::fprintf(stderr, "single instance: waiting for the running instance to take this launch (at most %d s)\n",
                   kHandoverWaitMs / 1000);
    };
    const std::string path = socket_path(folder, id);
    for (;;) {
      switch (attempt(path, frame, end, notice)) {
        case Attempt::Answered: return false;
        case Attempt::NoAnswer:
          // The frame waits in the running instance's queue: it reads it when
          // it answers again.
          std::fprintf(stderr,
                       "single instance: the running instance did not answer within %d s; it takes this "
                       "launch's arguments when it answers again\n",
                       kHandoverWaitMs / 1000);
          return false;
        case Attempt::Cut:
        case Attempt::NoListener:
        case Attempt::Dropped: break;
      }
      // No hand-over now: go on as the running instance only when no living
      // process holds the lock any more.
      if (Listener::instance().acquire(folder, id) == Listener::Outcome::Running) return true;
      if (now_ms() >= end) {
        std::fprintf(stderr,
                     "single instance: the running instance did not take this launch within %d s; this launch "
                     "ends\n",
                     kHandoverWaitMs / 1000);
        return false;
      }
      notice();
      poll(nullptr, 0, 50);
    }
  }

  SecondInstanceCallback callback_;
};

}  // namespace

}  // namespace shell::single_instance

namespace shell::plugins {

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback) {
  return std::make_unique<single_instance::SingleInstance>(std::move(callback));
}

void single_instance_release() { single_instance::Listener::instance().release(); }

bool single_instance_reclaim() { return single_instance::Listener::instance().reclaim(); }

}  // namespace shell::plugins
