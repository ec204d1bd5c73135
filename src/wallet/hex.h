#pragma once
// Lower-case hexadecimal text of bytes, high nibble first.

#include <cstdint>
#include <span>
#include <string_view>

namespace rr::wallet {

/// The hexadecimal digit of `nibble` (0 to 15), from "0123456789abcdef".
[[nodiscard]] inline char lower_hex_digit(unsigned nibble) { return "0123456789abcdef"[nibble & 0xF]; }

/// Appends two digits per byte of `bytes` to `text` (a std::string or a SecretText).
template <typename Text>
void append_lower_hex(Text& text, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    const char digits[2] = {lower_hex_digit(byte >> 4u), lower_hex_digit(byte)};
    text.append(std::string_view(digits, 2));
  }
}

}  // namespace rr::wallet
