// The log: one line per record to standard output and to the log file, each
// output behind its own lock for a whole line.
#include "shell/core/log.h"

#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "shell/core/error.h"
#include "shell/core/log_output.h"

namespace zlog {

namespace {

std::atomic<int> g_level{static_cast<int>(Level::Off)};
std::mutex g_capture_mutex;
Capture g_capture;

enum class PipeState { Unknown, Pipe, NotPipe };

struct Output {
  std::mutex mutex;
  int fd;
  PipeState pipe;
  const char* name;
};

// Standard output and standard error as the process got them. A program
// started with one of them closed has none: its descriptor number is then
// handed to the next file the process opens (the log file, a document), and a
// line written to it would land in that file.
int open_at_start(int fd) { return fcntl(fd, F_GETFD) == -1 ? -1 : fd; }
const int g_stderr_fd = open_at_start(STDERR_FILENO);

Output g_stdout{{}, open_at_start(STDOUT_FILENO), PipeState::Unknown, "standard output"};
Output g_file{{}, -1, PipeState::NotPipe, "the log file"};
std::mutex g_stderr_mutex;

PipeState pipe_state_of(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return PipeState::Unknown;
  return (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? PipeState::Pipe : PipeState::NotPipe;
}

// Writes all of `data`; 0 or the errno of the failed write.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// As write_all, but a pipe or socket whose reader has gone gives EPIPE instead
// of killing the process with SIGPIPE: the signal is blocked on this thread for
// the write and a SIGPIPE that the write raised is taken back before unblocking.
int write_all_no_sigpipe(int fd, std::string_view data) {
  sigset_t pipe_set;
  sigset_t old_mask;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  int err = write_all(fd, data);
  if (err == EPIPE && !already_pending) {
    timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return err;
}

// Writes the line to one output under its lock; 0 when written or when the
// output is off, else the errno.
int write_line(Output& out, std::string_view line) {
  std::lock_guard lock(out.mutex);
  if (out.fd < 0) return 0;
  if (out.pipe == PipeState::Unknown) out.pipe = pipe_state_of(out.fd);
  return out.pipe == PipeState::NotPipe ? write_all(out.fd, line) : write_all_no_sigpipe(out.fd, line);
}

void report_failed_write(const Output& out, int err, std::string_view line) {
  std::string text = "failed to write a log record to ";
  text += out.name;
  text += " (";
  text += std::strerror(err);
  text += "): ";
  text += line;
  if (text.back() != '\n') text += '\n';
  if (g_stderr_fd < 0) return;
  std::lock_guard lock(g_stderr_mutex);
  write_all_no_sigpipe(g_stderr_fd, text);
}

void set_output(Output& out, int fd) {
  std::lock_guard lock(out.mutex);
  out.fd = fd;
  out.pipe = fd < 0 ? PipeState::NotPipe : pipe_state_of(fd);
}

}  // namespace

bool enabled(Level level) noexcept {
  return level != Level::Off && static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}
void set_max_level(Level level) noexcept { g_level.store(static_cast<int>(level)); }
Level max_level() noexcept { return static_cast<Level>(g_level.load()); }

void set_capture_for_testing(Capture capture) {
  std::lock_guard lock(g_capture_mutex);
  g_capture = std::move(capture);
}

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "";
}

namespace {

// At most `limit` bytes of `text`, cut at a UTF-8 character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message) {
  // A record is a line, not a document: the page and the services can hand
  // over text of any length.
  std::string_view kept_target = cut_at_boundary(target, kMaxTargetBytes);
  std::string_view kept = cut_at_boundary(message, kMaxMessageBytes);
  std::string cut_note;
  if (kept.size() < message.size()) cut_note = " [" + std::to_string(message.size() - kept.size()) + " bytes cut]";
  target = kept_target;
  message = kept;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  int n = std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d][", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const std::string_view name = level_name(level);
  std::string line;
  line.reserve(static_cast<std::size_t>(n) + target.size() + name.size() + message.size() + cut_note.size() + 5);
  line.append(stamp, static_cast<std::size_t>(n));
  line += target;
  line += "][";
  line += name;
  line += "] ";
  line += message;
  line += cut_note;
  line += '\n';
  return line;
}

void set_stdout_output(int fd) { set_output(g_stdout, fd); }
void set_file_output(int fd) { set_output(g_file, fd); }

void write(Level level, std::string_view target, std::string_view message) noexcept {
  if (!enabled(level)) return;
  try {
    const std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
    for (Output* out : {&g_stdout, &g_file}) {
      if (int err = write_line(*out, line)) report_failed_write(*out, err, line);
    }
    std::lock_guard lock(g_capture_mutex);
    if (g_capture) g_capture(level, target, message);
  } catch (...) {
    // Out of memory while building the line, or a capture that threw: the
    // record is lost, the caller goes on.
  }
}

void write_stdout(std::string_view text) noexcept { (void)write_line(g_stdout, text); }

int open_log_file(const std::string& folder, const std::string& file_name, std::uintmax_t size_limit) {
  auto fail = [](const std::string& what, const std::string& path, int err) -> shell::Error {
    return shell::Error(what + " " + path + ": " + std::strerror(err));
  };
  // 1. The folder, with any missing parents (the user's alone, as the file).
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) throw fail("failed to create the log folder", folder, errno);

  // 2. A file over the limit is deleted, never moved aside.
  const std::string path = folder + "/" + file_name;
  int existing = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (existing >= 0) {
    struct stat st {};
    int rc = fstat(existing, &st);
    int err = errno;
    ::close(existing);
    if (rc != 0) throw fail("failed to read the size of the log file", path, err);
    if (static_cast<std::uintmax_t>(st.st_size) > size_limit && ::unlink(path.c_str()) != 0)
      throw fail("failed to delete the oversized log file", path, errno);
  } else if (errno != ENOENT) {
    throw fail("failed to open the log file", path, errno);
  }

  // 3. Opened for appending for the whole run.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw fail("failed to open the log file", path, errno);
  return fd;
}

}  // namespace zlog
