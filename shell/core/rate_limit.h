#pragma once
// Lets through at most `burst` occurrences of something per `window`; the
// rest are counted, and the next one let through learns how many were held
// back. Used for warnings a page can cause at will.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace shell {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimit(std::uint32_t burst, Clock::duration window) : burst_(burst), window_(window) {}

  // Nothing when this occurrence is held back; otherwise how many were held
  // back since the last one let through.
  std::optional<std::uint64_t> admit(Clock::time_point now = Clock::now()) {
    std::lock_guard lock(mutex_);
    if (!started_ || now - window_start_ >= window_) {
      started_ = true;
      window_start_ = now;
      used_ = 0;
    }
    if (used_ >= burst_) {
      ++held_;
      return std::nullopt;
    }
    ++used_;
    std::uint64_t held = held_;
    held_ = 0;
    return held;
  }

 private:
  std::mutex mutex_;
  std::uint32_t burst_;
  Clock::duration window_;
  bool started_ = false;
  Clock::time_point window_start_{};
  std::uint32_t used_ = 0;
  std::uint64_t held_ = 0;
};

}  // namespace shell
