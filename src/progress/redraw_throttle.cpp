#include "progress/redraw_throttle.h"

namespace rr::model {

bool RedrawThrottle::try_take(Clock::time_point now) {
  if (now > refilled_) {
    const int64_t intervals = (now - refilled_) / refill_interval;
    if (intervals >= capacity - tokens_) {
      tokens_ = capacity;
      refilled_ = now;
    } else {
      tokens_ += static_cast<uint32_t>(intervals);
      refilled_ += intervals * refill_interval;
    }
  }
  if (tokens_ == 0) return false;
  --tokens_;
  return true;
}

}  // namespace rr::model
