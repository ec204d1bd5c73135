// Arbitrary progress states through the line renderer: the line is always exactly
// as wide as asked, and the byte counts and message cut stay well-formed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "progress/progress_line.h"

namespace {

// Copies up to sizeof(T) bytes off the front of `input` in host byte order and advances it. When
// fewer remain, the rest of the zeroed value stays zero, so short inputs still give a defined
// state.
template <typename T>
T take(std::string_view& input) {
  T value{};
  const size_t n = std::min(sizeof(T), input.size());
  std::memcpy(&value, input.data(), n);
  input.remove_prefix(n);
  return value;
}

size_t display_width(std::string_view text) { return rr::base::decode_utf8_lossy(text).size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The order of these reads is the input layout: 35 bytes of numbers, then the message. Changing
  // it gives saved inputs a different meaning.
  const uint64_t position = take<uint64_t>(input);
  const uint64_t length = take<uint64_t>(input);
  const int64_t elapsed = take<int64_t>(input);
  const uint64_t rate = take<uint64_t>(input);
  const bool rate_known = take<uint8_t>(input) & 1;
  // Gives widths 0 to 399, on both sides of the 150-column threshold below: 1000 becomes 200.
  const size_t columns = take<uint16_t>(input) % 400;
  const std::string_view message = input;

  // Adding one before negating avoids overflow: -1 becomes 0, and the lowest int64_t becomes the
  // highest.
  const rr::progress::ProgressSnapshot snapshot{
      .message = message,
      .elapsed = std::chrono::nanoseconds(elapsed < 0 ? -(elapsed + 1) : elapsed),
      .position = position,
      .length = length,
      .bytes_per_second = rate_known ? std::optional(rate) : std::nullopt};
  const std::string line = rr::progress::render_progress_line(snapshot, columns);
  if (rr::base::is_valid_utf8(message)) FUZZ_CHECK(display_width(line) == columns);
  // Wide enough for every field: the byte counts show, the position never past the length.
  if (columns >= 150 && message.size() <= 30)
    FUZZ_CHECK(line.find("] " + rr::progress::format_bytes(std::min(position, length)) + "/" +
                         rr::progress::format_bytes(length) + " ") != std::string::npos);

  const std::string shortened = rr::progress::shorten_message(message);
  if (message.size() <= 30) {
    FUZZ_CHECK(shortened == message);
  } else {
    // Sizes are in bytes: two dots plus at most 30 from the message's end.
    FUZZ_CHECK(shortened.starts_with("..") && shortened.size() <= 32);
    FUZZ_CHECK(message.ends_with(std::string_view(shortened).substr(2)));
  }

  const std::string bytes = rr::progress::format_bytes(position);
  FUZZ_CHECK(bytes.ends_with(" B") || bytes.ends_with("iB"));
  const std::string eta = rr::progress::format_eta(length, rate_known ? std::optional(rate) : std::nullopt);
  // The empty test must come first, since back() on an empty string is undefined.
  FUZZ_CHECK(!eta.empty() && std::strchr("smhdwy", eta.back()) != nullptr);
  return 0;
}
