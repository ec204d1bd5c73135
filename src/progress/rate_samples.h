#pragma once
// The moving-average transfer rate of a progress display: samples of (time,
// position) over the last second.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace rr::progress {

using ProgressClock = std::chrono::steady_clock;

class RateSamples {
 public:
  /// Appends (now, position) when the list is empty or its newest sample is more
  /// than 20 ms older than `now`, then drops the samples more than one second
  /// older than `now`.
  void record(ProgressClock::time_point now, uint64_t position);

  void clear() { samples_.clear(); }

  /// (newest position - oldest position) * 1000 / milliseconds between them,
  /// truncated; none while fewer than two samples exist, or when time or
  /// position went backwards between them.
  [[nodiscard]] std::optional<uint64_t> bytes_per_second() const;

 private:
  struct Sample {
    ProgressClock::time_point time;
    uint64_t position;
  };
  std::deque<Sample> samples_;
};

}  // namespace rr::progress
