/*
 * Hooks into the log for the lifetime of one object and keeps a copy of each record it is handed.
 * Construction changes the global level and capture hook, destruction puts the level back and
 * empties the hook, and a mutex lets threads log while a test reads.
 */
#pragma once
// Captures log records for the duration of a test.
#include <mutex>
#include <string>
#include <vector>

#include "shell/core/log.h"

namespace zorvi::testing {

struct LogRecord {
  zlog::Level level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  explicit LogCapture(zlog::Level level = zlog::Level::Debug) {
    previous_ = zlog::max_level();
    zlog::set_max_level(level);
    zlog::set_capture_for_testing([this](zlog::Level l, std::string_view t, std::string_view m) {
      std::lock_guard lock(mutex_);
      records_.push_back({l, std::string(t), std::string(m)});
    });
  }
  ~LogCapture() {
    // The hook holds a pointer to this object, so it is removed before the members go away.
    zlog::set_capture_for_testing({});
    zlog::set_max_level(previous_);
  }
  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Messages of one target, in order.
  std::vector<std::string> messages(std::string_view target) const {
    std::vector<std::string> out;
    for (const auto& r : records())
      if (r.target == target) out.push_back(r.message);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
  zlog::Level previous_;
};

}  // namespace zorvi::testing
