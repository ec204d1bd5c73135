#include "base/console_text.h"

#include <charconv>
#include <cstdint>

#include "base/internal_failure.h"
#include "base/text.h"
#include "base/utf8.h"

namespace rr::base {
namespace {

void append_hex_byte(std::string& text, unsigned char byte) {
  append_hex(text, std::span<const uint8_t>(&byte, 1));
}

bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

// Characters that show nothing themselves but reorder, join, split or hide what a
// terminal shows around them: the bidirectional marks, embeddings, overrides and
// isolates, the zero-width characters, the line and paragraph separators, the
// invisible operators, the byte order mark, and the deprecated format characters and
// interlinear annotation marks, which have no use in a message either.
bool is_invisible_format(char32_t code_point) {
  return code_point == 0x061C || (code_point >= 0x200B && code_point <= 0x200F)
         || (code_point >= 0x2028 && code_point <= 0x202E) || (code_point >= 0x2060 && code_point <= 0x206F)
         || code_point == 0xFEFF || (code_point >= 0xFFF9 && code_point <= 0xFFFB);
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
    } else if (is_control(code_point) || is_invisible_format(code_point)) {
      shown += code_point_escape(code_point);
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace rr::base
