#pragma once
// Limits redraws of the progress line: a bucket of 20 tokens, refilled with one
// token every 50 ms; each redraw takes one. On average at most 20 redraws a second,
// with bursts of up to 20.

#include <chrono>
#include <cstdint>

namespace rr::progress {

class RedrawThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  /// A full bucket at `start`.
  explicit RedrawThrottle(Clock::time_point start) : refilled_(start) {}

  /// True, taking a token, when a redraw is allowed at `now`.
  [[nodiscard]] bool try_take(Clock::time_point now);

 private:
  static constexpr uint32_t kCapacity = 20;
  static constexpr std::chrono::milliseconds kRefillInterval{50};

  uint32_t tokens_ = kCapacity;
  Clock::time_point refilled_;  // when the last whole token was added
};

}  // namespace rr::progress
