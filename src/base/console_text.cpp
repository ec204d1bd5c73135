#include "base/console_text.h"

#include "base/text.h"
#include "base/utf8.h"

namespace rr::base {
namespace {

void append_hex_byte(std::string& text, unsigned char byte) {
  append_hex(text, std::span<const uint8_t>(&byte, 1));
}

// Tab, carriage return and line feed as \t, \r and \n; any other control as \u{XX}.
std::string control_escape(unsigned char code) {
  switch (code) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: {
      std::string escape = "\\u{";
      append_hex_byte(escape, code);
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
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = utf8_sequence_length(text);
    if (lead < 0x20 || lead == 0x7F) {
      shown += control_escape(lead);
    } else if (length == 1 && lead >= 0x80) {
      shown += "\\x";
      append_hex_byte(shown, lead);
    } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      shown += control_escape(static_cast<unsigned char>(text[1]));  // U+0080 to U+009F
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace rr::base
