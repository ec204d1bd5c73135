/*
 * Refills the bucket on demand, from the time passed since the last refill, before spending a
 * token.
 */
#include "progress/redraw_throttle.h"

namespace rr::progress {

bool RedrawThrottle::try_take(Clock::time_point now) {
  if (now > refilled_) {
    const int64_t intervals = (now - refilled_) / kRefillInterval;
    if (intervals >= kCapacity - tokens_) {
      tokens_ = kCapacity;
      refilled_ = now;
    } else {
      tokens_ += static_cast<uint32_t>(intervals);
      // Keeps the remainder: from 0, a call at 70 ms leaves 50.
      refilled_ += intervals * kRefillInterval;
    }
  }
  if (tokens_ == 0) return false;
  --tokens_;
  return true;
}

}  // namespace rr::progress
