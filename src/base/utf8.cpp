/*
 * Decodes UTF-8 one sequence at a time and builds both strict validation and lossy decoding on
 * that step. The strict loop stops at the first malformed sequence, while the lossy one lets its
 * first byte stand for itself and goes on with the next byte. Both loops cut the decoded length
 * off the front of the text.
 */
#include "base/utf8.h"

namespace rr::base {
namespace {

struct Decoded {
  char32_t code_point;
  size_t length;  // 0 when the bytes do not start a well-formed sequence
};

// Reads byte 0 unchecked, so `text` must not be empty.
Decoded decode_one(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {lead, 0};
  }
  if (text.size() < length) return {lead, 0};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {lead, 0};
    // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // `minimum` catches overlong forms: C0 AF yields 0x2F, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {lead, 0};
  return {value, length};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    Decoded decoded = decode_one(text);
    if (decoded.length == 0) return false;
    text.remove_prefix(decoded.length);
  }
  return true;
}

size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  return first_code_point_lossy(text).length;
}

LossyCodePoint first_code_point_lossy(std::string_view text) {
  Decoded decoded = decode_one(text);
  // A failed decode must still count as one byte, or decode_utf8_lossy would never advance.
  return {decoded.code_point, decoded.length == 0 ? 1 : decoded.length};
}

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
  std::vector<char32_t> code_points;
  while (!text.empty()) {
    LossyCodePoint decoded = first_code_point_lossy(text);
    code_points.push_back(decoded.code_point);
    text.remove_prefix(decoded.length);
  }
  return code_points;
}

}  // namespace rr::base
