#include "progress/rate_samples.h"

#include <gtest/gtest.h>

namespace rr::progress {
namespace {

using std::chrono::milliseconds;

ProgressClock::time_point at(int64_t ms) { return ProgressClock::time_point(milliseconds(ms)); }

TEST(RateSamples, NeedsTwoSamples) {
  RateSamples samples;
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
  samples.record(at(1000), 100);
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
  samples.record(at(1100), 200);
  EXPECT_EQ(samples.bytes_per_second(), 1000u);
}

TEST(RateSamples, TakesASampleOnlyMoreThan20MillisecondsAfterTheNewest) {
  RateSamples samples;
  samples.record(at(1000), 0);
  samples.record(at(1020), 100);  // not taken: it would make 5000 B/s
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
  samples.record(at(1021), 210);
  EXPECT_EQ(samples.bytes_per_second(), 10'000u);
  samples.record(at(1041), 500);  // not taken: it would make 12195 B/s
  EXPECT_EQ(samples.bytes_per_second(), 10'000u);
  samples.record(at(1042), 1000);
  EXPECT_EQ(samples.bytes_per_second(), 23'809u);
}

TEST(RateSamples, TruncatesTheRate) {
  RateSamples samples;
  samples.record(at(0), 0);
  samples.record(at(30), 1);
  EXPECT_EQ(samples.bytes_per_second(), 33u);
}

TEST(RateSamples, KeepsOneSecondOfSamples) {
  RateSamples samples;
  samples.record(at(0), 0);
  samples.record(at(500), 100);
  samples.record(at(1000), 1100);  // the first is exactly one second old, and kept
  EXPECT_EQ(samples.bytes_per_second(), 1100u);
  samples.record(at(1001), 1200);  // too close to take, but the first is now too old
  EXPECT_EQ(samples.bytes_per_second(), 2000u);
  samples.record(at(5000), 1300);  // after a long stall only the new sample is left
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
}

TEST(RateSamples, StartsAfreshWhenCleared) {
  RateSamples samples;
  samples.record(at(0), 0);
  samples.record(at(100), 100);
  samples.clear();
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
  samples.record(at(101), 150);
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
  samples.record(at(201), 250);  // from (101, 150): 1000 B/s, not 1243 from (0, 0)
  EXPECT_EQ(samples.bytes_per_second(), 1000u);
}

TEST(RateSamples, GivesNoRateForAShrinkingPosition) {
  RateSamples samples;
  samples.record(at(0), 100);
  samples.record(at(50), 50);
  EXPECT_EQ(samples.bytes_per_second(), std::nullopt);
}

}  // namespace
}  // namespace rr::progress
