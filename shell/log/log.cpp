// Minimal log: standard output only, until the log plug-in lands.
#include "shell/log/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace zlog {

namespace {
// Process-wide log state. write() drops records that the level excludes, prints the others with a
// UTC time stamp and then passes them to the capture, if one is set. Nothing is written until
// set_max_level() raises the level from Off.
std::atomic<int> g_level{static_cast<int>(Level::Off)};
std::mutex g_capture_mutex;
Capture g_capture;
}  // namespace

bool enabled(Level level) noexcept {
  // Higher numbers mean more detail: at Info, Warn passes and Debug does not. Off is a threshold
  // only, never a record's level.
  return level != Level::Off && static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}
void set_max_level(Level level) noexcept { g_level.store(static_cast<int>(level)); }
Level max_level() noexcept { return static_cast<Level>(g_level.load()); }

void set_capture_for_testing(Capture capture) {
  std::lock_guard lock(g_capture_mutex);
  g_capture = std::move(capture);
}

void write(Level level, std::string_view target, std::string_view message) noexcept {
  if (!enabled(level)) return;
  static std::mutex mutex;
  static const char* names[] = {"", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
  {
    std::lock_guard lock(mutex);
    std::fprintf(stdout, "%s[%.*s][%s] %.*s\n", stamp, static_cast<int>(target.size()), target.data(),
                 names[static_cast<int>(level)], static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
  }
  std::lock_guard lock(g_capture_mutex);
  // Called with g_capture_mutex held, so a capture must not log an enabled record or replace
  // itself.
  if (g_capture) g_capture(level, target, message);
}

}  // namespace zlog
