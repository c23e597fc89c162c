// The limit on refusal warnings.
#include "shell/core/rate_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

TEST(RateLimit, LetsABurstThroughPerWindowAndCountsTheRest) {
  using namespace std::chrono_literals;
  shell::RateLimit limit(3, 10s);
  // The clock is passed in, so the test picks the times and never sleeps.
  auto t0 = shell::RateLimit::Clock::time_point{} + 1h;
  std::vector<std::optional<std::uint64_t>> got;
  for (int i = 0; i < 6; ++i) got.push_back(limit.admit(t0 + std::chrono::milliseconds(i)));
  // Exactly 10 s after the first call a new window has begun. Its first answer is 3, for the
  // refusals at 3, 4 and 5 ms, and the next is 0.
  got.push_back(limit.admit(t0 + 10s));
  got.push_back(limit.admit(t0 + 10s));
  std::vector<std::optional<std::uint64_t>> expected = {0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 3, 0};
  EXPECT_EQ(got, expected);

  // 10,000 refusals in one window let through only the burst.
  shell::RateLimit flood(10, 10s);
  int written = 0;
  for (int i = 0; i < 10000; ++i) written += flood.admit(t0).has_value();
  EXPECT_EQ(written, 10);
}

}  // namespace
