#pragma once
// UTF-8 well-formedness and decoding of byte strings.

#include <cstdint>
#include <string_view>
#include <vector>

namespace rr::base {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values
/// above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

/// The byte length of the UTF-8 sequence that starts `text`: 1 for an ASCII byte or
/// a byte that does not start a well-formed sequence, 0 for empty text.
[[nodiscard]] size_t utf8_sequence_length(std::string_view text);

/// The first code point of non-empty `text` and its length in bytes; a byte that
/// does not start a well-formed sequence stands for itself, with length 1.
struct LossyCodePoint {
  char32_t code_point;
  size_t length;
};
[[nodiscard]] LossyCodePoint first_code_point_lossy(std::string_view text);

/// The code points of `text`; a byte that does not start a well-formed sequence
/// stands for itself.
[[nodiscard]] std::vector<char32_t> decode_utf8_lossy(std::string_view text);

}  // namespace rr::base
