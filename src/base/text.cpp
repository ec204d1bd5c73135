#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace rr::base {

std::string ascii_lower_case(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), ascii_lower);
  return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view text, std::string_view strip) {
  const size_t first = text.find_first_not_of(strip);
  // Empty or wholly strippable text ends here; otherwise "  a b " stripped of spaces gives 4 - 2 +
  // 1 = 3 characters, "a b".
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(strip) - first + 1);
}

std::optional<uint64_t> parse_decimal(std::string_view digits) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first non-digit, so the end check rejects "12x"; a sign or overflow
  // sets the error, while "007" gives 7.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace rr::base
