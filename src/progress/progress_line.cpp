/*
 * Builds the progress line as text from a snapshot. render_progress_line formats the fields on
 * both sides of the bar, counts their columns and gives the bar what is left, or cuts the line
 * when nothing is. Widths are counted in UTF-8 characters rather than bytes, because the bar cells
 * take several bytes each. Sizes and times are rounded in integer arithmetic, with a step to the
 * next unit when rounding reaches it.
 */
#include "progress/progress_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "progress/wide.h"

namespace rr::progress {
namespace {

constexpr size_t kShownMessageBytes = 30;
constexpr std::string_view kDoneCell = "█";
constexpr std::string_view kRestCell = "░";

// In UTF-8 each byte of a character after its first has the form 10xxxxxx.
bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// One column per character; every character of the line is taken to be one column wide.
size_t columns_of(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !is_continuation_byte(byte); }));
}

std::string_view first_columns(std::string_view text, size_t columns) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    // Stops at the first byte of the character after the last wanted one, so no character is
    // split. With one column, "█░" is cut after its three-byte first cell.
    if (!is_continuation_byte(text[end]) && seen++ == columns) break;
  }
  return text.substr(0, end);
}

uint64_t rounded_quotient(Wide numerator, Wide denominator) {
  // Adding half the denominator, with both sides doubled to stay whole, rounds half up: 5/2 gives
  // (10 + 2) / 4 = 3. The denominator must not be zero.
  return static_cast<uint64_t>((2 * numerator + denominator) / (2 * denominator));
}

std::string repeated(std::string_view cell, size_t count) {
  std::string text;
  text.reserve(cell.size() * count);
  for (size_t i = 0; i < count; ++i) text += cell;
  return text;
}

// `shown` is at most `length`.
std::string bar(uint64_t shown, uint64_t length, size_t cells) {
  // Rounds down, so the bar fills only when all bytes are there: 99 of 100 over 10 cells gives 9.
  // An empty download counts as done, which also avoids dividing by zero.
  const size_t done = length == 0 ? cells : static_cast<size_t>(Wide{shown} * cells / length);
  return repeated(kDoneCell, done) + repeated(kRestCell, cells - done);
}

}  // namespace

std::string shorten_message(std::string_view message) {
  if (message.size() <= kShownMessageBytes) return std::string(message);
  size_t start = message.size() - kShownMessageBytes;
  while (start < message.size() && is_continuation_byte(message[start])) ++start;
  return ".." + std::string(message.substr(start));
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  // A negative duration is shown as zero.
  const auto seconds = std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 0);
  const int64_t days = seconds / 86400;
  std::array<char, 48> text{};
  // 90061 seconds give 1 day and 1 each of the rest: "1d 01:01:01".
  const int64_t hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, rest = seconds % 60;
  if (days > 0)
    std::snprintf(text.data(), text.size(), "%lldd %02lld:%02lld:%02lld", static_cast<long long>(days),
                  static_cast<long long>(hours), static_cast<long long>(minutes), static_cast<long long>(rest));
  else
    std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(rest));
  return text.data();
}

std::string format_bytes(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  // A 64-bit count stays below 16 EiB, so the larger binary kUnits never occur.
  static constexpr std::array<std::string_view, 6> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  size_t unit = 0;
  while (unit + 1 < kUnits.size() && bytes >> (10 * (unit + 2)) != 0) ++unit;
  // For 1048575 bytes the unit is still KiB, and 1023.999 rounds to 102400 hundredths. That would
  // read "1024.00 KiB", so the step below turns it into "1.00 MiB".
  uint64_t hundredths = rounded_quotient(Wide{bytes} * 100, Wide{1} << (10 * (unit + 1)));
  if (hundredths == 1024 * 100 && unit + 1 < kUnits.size()) {
    ++unit;
    hundredths = 100;
  }
  std::array<char, 32> number{};
  std::snprintf(number.data(), number.size(), "%llu.%02llu ", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
  return number.data() + std::string(kUnits[unit]);
}

std::string format_eta(uint64_t remaining_bytes, std::optional<uint64_t> bytes_per_second) {
  // Also keeps the divisor below from being zero.
  if (!bytes_per_second || *bytes_per_second == 0) return "0s";
  struct Unit {
    uint64_t seconds;
    char letter;
  };
  static constexpr std::array<Unit, 6> kUnits = {
      {{1, 's'}, {60, 'm'}, {3600, 'h'}, {86400, 'd'}, {7 * 86400, 'w'}, {365 * 86400, 'y'}}};
  // The bytes that arrive in one such unit of time. Comparing bytes with bytes avoids rounding the
  // time before a unit is chosen.
  const auto bytes_in = [&](size_t unit) { return Wide{kUnits[unit].seconds} * *bytes_per_second; };
  size_t unit = 0;
  while (unit + 1 < kUnits.size() && remaining_bytes >= bytes_in(unit + 1)) ++unit;
  uint64_t count = rounded_quotient(remaining_bytes, bytes_in(unit));
  // At 1 byte per second, 3599 bytes come to 59.98 minutes, which round to 60 and so become "1h".
  if (unit + 1 < kUnits.size() && Wide{count} * kUnits[unit].seconds >= kUnits[unit + 1].seconds) {
    ++unit;
    count = 1;
  }
  return std::to_string(count) + kUnits[unit].letter;
}

std::string render_progress_line(const ProgressSnapshot& snapshot, size_t columns) {
  const std::string rate = snapshot.bytes_per_second ? format_bytes(*snapshot.bytes_per_second) + "/s" : "-";
  // Bytes past the length are never kept, so they are never shown either.
  const uint64_t shown = std::min(snapshot.position, snapshot.length);
  const std::string before_bar = shorten_message(snapshot.message) + " [" + format_elapsed(snapshot.elapsed) + "] [";
  // `shown` is capped at the length, so the subtraction cannot wrap.
  const std::string after_bar = "] " + format_bytes(shown) + "/" + format_bytes(snapshot.length) + " " + rate + " (" +
                                format_eta(snapshot.length - shown, snapshot.bytes_per_second) + ")";
  const size_t fields = columns_of(before_bar) + columns_of(after_bar);
  // Returning here also keeps `columns - fields` below from wrapping; when both are equal, nothing
  // is cut and the bar has no cells.
  if (fields >= columns) return std::string(first_columns(before_bar + after_bar, columns));
  return before_bar + bar(shown, snapshot.length, columns - fields) + after_bar;
}

}  // namespace rr::progress
