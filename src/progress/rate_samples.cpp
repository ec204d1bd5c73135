/*
 * Derives a rate from the two ends of a queue: record() adds at the back and trims at the front,
 * and bytes_per_second() compares both ends.
 */
#include "progress/rate_samples.h"

#include "progress/wide.h"

namespace rr::progress {
namespace {

constexpr auto kSampleSpacing = std::chrono::milliseconds(20);
constexpr auto kWindow = std::chrono::seconds(1);

}  // namespace

void RateSamples::record(ProgressClock::time_point now, uint64_t position) {
  // Afterwards the newest sample is at most 20 ms old, so the trimming below stops before the
  // queue is empty.
  if (samples_.empty() || now - samples_.back().time > kSampleSpacing) samples_.push_back({now, position});
  while (now - samples_.front().time > kWindow) samples_.pop_front();
}

std::optional<uint64_t> RateSamples::bytes_per_second() const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& oldest = samples_.front();
  const Sample& newest = samples_.back();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(newest.time - oldest.time).count();
  if (milliseconds <= 0 || newest.position < oldest.position) return std::nullopt;
  // Widened before the multiplication, which can pass 64 bits.
  return static_cast<uint64_t>(Wide{newest.position - oldest.position} * 1000 / static_cast<uint64_t>(milliseconds));
}

}  // namespace rr::progress
