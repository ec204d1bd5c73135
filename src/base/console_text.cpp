#include "base/console_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <system_error>

#include "base/internal_failure.h"
#include "base/invisible_ranges.h"
#include "base/text.h"
#include "base/utf8.h"

namespace rr::base {
namespace {

void append_hex_byte(std::string& text, unsigned char byte) { append_hex(text, std::span<const uint8_t>(&byte, 1)); }

bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

// The search below needs the ranges sorted and disjoint; the generator merges
// touching ones as well, so the code points around a range are never escaped for it.
constexpr bool is_sorted_and_apart(const decltype(kInvisibleRanges)& ranges) {
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].first > ranges[i].last) return false;
    if (i > 0 && ranges[i - 1].last + 1 >= ranges[i].first) return false;
  }
  return true;
}
static_assert(is_sorted_and_apart(kInvisibleRanges));

bool is_invisible(char32_t code_point) {
  const auto range = std::lower_bound(kInvisibleRanges.begin(), kInvisibleRanges.end(), code_point,
                                      [](const CodePointRange& each, char32_t c) { return each.last < c; });
  return range != kInvisibleRanges.end() && range->first <= code_point;
}

// Tab, carriage return and line feed as \t, \r and \n; any other code point as \u{X}
// with at least two lower-case hex digits.
std::string code_point_escape(char32_t code_point) {
  switch (code_point) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: {
      char digits[8];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(code_point), 16);
      RR_ASSERT(error == std::errc());
      std::string escape = code_point < 0x10 ? "\\u{0" : "\\u{";
      escape.append(digits, end);
      escape += '}';
      return escape;
    }
  }
}

}  // namespace

std::string console_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto [code_point, length] = first_code_point_lossy(text);
    if (length == 1 && code_point >= 0x80) {
      shown += "\\x";  // a byte that is not part of well-formed UTF-8
      append_hex_byte(shown, static_cast<unsigned char>(code_point));
    } else if (is_control(code_point) || is_invisible(code_point)) {
      shown += code_point_escape(code_point);
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace rr::base
