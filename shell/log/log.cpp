// Minimal log: standard output only, until the log plug-in lands.
#include "shell/log/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace zlog {

bool enabled(Level level) noexcept { return level <= Level::Debug; }

void write(Level level, std::string_view target, std::string_view message) noexcept {
  if (!enabled(level)) return;
  static std::mutex mutex;
  static const char* names[] = {"", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
  std::lock_guard lock(mutex);
  std::fprintf(stdout, "%s[%.*s][%s] %.*s\n", stamp, static_cast<int>(target.size()), target.data(),
               names[static_cast<int>(level)], static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
}

}  // namespace zlog
