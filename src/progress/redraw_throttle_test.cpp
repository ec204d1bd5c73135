/*
 * Drives the token bucket with made-up times and counts how many tries pass, many at one moment or
 * one per millisecond over ten seconds.
 */
#include "progress/redraw_throttle.h"

#include <gtest/gtest.h>

namespace rr::progress {
namespace {

using std::chrono::milliseconds;

RedrawThrottle::Clock::time_point at(int64_t ms) { return RedrawThrottle::Clock::time_point(milliseconds(ms)); }

int redraws_allowed(RedrawThrottle& throttle, int64_t at_ms, int attempts) {
  int allowed = 0;
  for (int i = 0; i < attempts; ++i) allowed += throttle.try_take(at(at_ms)) ? 1 : 0;
  return allowed;
}

TEST(RedrawThrottle, AllowsABurstOf20ThenOneEvery50Milliseconds) {
  RedrawThrottle throttle(at(0));
  EXPECT_EQ(redraws_allowed(throttle, 0, 100), 20);
  EXPECT_FALSE(throttle.try_take(at(49)));
  EXPECT_TRUE(throttle.try_take(at(50)));
  EXPECT_FALSE(throttle.try_take(at(50)));
  EXPECT_FALSE(throttle.try_take(at(99)));
  // The failed try at 99 ms left the refill time at 50 ms, so a full interval has passed and one
  // token is there.
  EXPECT_EQ(redraws_allowed(throttle, 100, 5), 1);
  EXPECT_EQ(redraws_allowed(throttle, 250, 5), 3);  // three intervals passed
}

TEST(RedrawThrottle, AveragesAtMost20ASecond) {
  RedrawThrottle throttle(at(0));
  int allowed = 0;
  for (int64_t ms = 0; ms < 10'000; ++ms) allowed += throttle.try_take(at(ms)) ? 1 : 0;
  EXPECT_EQ(allowed, 20 + 199);  // the burst, then one per 50 ms from 50 to 9950
}

TEST(RedrawThrottle, RefillsNoMoreThanOneBurst) {
  RedrawThrottle throttle(at(0));
  EXPECT_EQ(redraws_allowed(throttle, 0, 20), 20);
  // 1200 intervals have passed, but the bucket holds 20. Once full it counts on from 60,000 ms, so
  // the next token comes at 60,050.
  EXPECT_EQ(redraws_allowed(throttle, 60'000, 100), 20);
  EXPECT_FALSE(throttle.try_take(at(60'049)));
  EXPECT_TRUE(throttle.try_take(at(60'050)));
}

}  // namespace
}  // namespace rr::progress
