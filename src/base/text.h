#pragma once
// Small ASCII text helpers: hexadecimal digits, letter case, white space, decimal
// numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rr::base {

enum class HexCase { lower, upper };

/// The hexadecimal digit of `nibble` (its low four bits), from "0123456789abcdef"
/// or "0123456789ABCDEF".
[[nodiscard]] inline char hex_digit(unsigned nibble, HexCase letters = HexCase::lower) {
  return (letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF")[nibble & 0xF];
}

/// Appends two digits per byte of `bytes` to `text` (a std::string or a secret text
/// holder with append(std::string_view)), high nibble first.
template <typename Text>
void append_hex(Text& text, std::span<const uint8_t> bytes, HexCase letters = HexCase::lower) {
  for (uint8_t byte : bytes) {
    const char digits[2] = {hex_digit(byte >> 4u, letters), hex_digit(byte, letters)};
    text.append(std::string_view(digits, 2));
  }
}

[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] std::string ascii_lower_case(std::string_view text);

[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\r\v\f";

/// `text` without the bytes of `strip` at either end.
[[nodiscard]] std::string_view trim(std::string_view text, std::string_view strip = kAsciiWhiteSpace);

/// The value of `digits`, one or more ASCII digits and nothing else; nothing when
/// `digits` is empty, holds anything else (a sign, white space) or is above 2^64 - 1.
[[nodiscard]] std::optional<uint64_t> parse_decimal(std::string_view digits);

}  // namespace rr::base
