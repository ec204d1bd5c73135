/*
 * Checks the ASCII helpers against exact expected values: hexadecimal output, case folding,
 * trimming and decimal parsing. The larger tests walk a local table of cases and stream the input
 * into the failure message, so a failing row can be told from its neighbours. The tests share no
 * state and can run in any order.
 */
#include "base/text.h"

#include <array>

#include <gtest/gtest.h>

namespace rr::base {
namespace {

TEST(Hex, TwoDigitsPerByteHighNibbleFirst) {
  const std::array<uint8_t, 4> bytes = {0x00, 0x0f, 0xa5, 0xff};
  // Starts with text in place, so the check also shows that append_hex adds to the end and keeps
  // what is there.
  std::string lower = "0x";
  append_hex(lower, bytes);
  EXPECT_EQ(lower, "0x000fa5ff");
  std::string upper;
  append_hex(upper, bytes, HexCase::upper);
  EXPECT_EQ(upper, "000FA5FF");
  // Only the low four bits count: 0x1b & 0xF is 11, whose digit is 'b'. append_hex depends on this
  // when it passes a whole byte for the second digit.
  EXPECT_EQ(hex_digit(0x1b), 'b');
}

TEST(HeaderFields, ComparesNamesIgnoringAsciiCase) {
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-Range", "content-RANGE"));
  EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equal_ignoring_ascii_case("etag", "etags"));
  EXPECT_FALSE(equal_ignoring_ascii_case("x-a", "x_a"));
  EXPECT_FALSE(equal_ignoring_ascii_case("\xc3\xa9", "\xc3\x89"));  // only ASCII letters fold
}

TEST(LetterCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(ascii_lower_case("AbC-09_\xc3\x89"), "abc-09_\xc3\x89");
  const struct {
    std::string_view text, prefix;
    bool starts;
  } cases[] = {
      {"Location: /x", "location:", true},
      {"LOCATION:", "location:", true},
      {"Locatio", "location:", false},
      {"Content-Location: /x", "location:", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.prefix), c.starts) << c.text;
}

TEST(Trim, StripsTheGivenBytesAtBothEnds) {
  const struct {
    std::string_view text, strip, trimmed;
  } cases[] = {
      {" \t hf_abc \r\n", kAsciiWhiteSpace, "hf_abc"},
      {"\v\fa b\f", kAsciiWhiteSpace, "a b"},
      {" \n\t", kAsciiWhiteSpace, ""},
      {"", kAsciiWhiteSpace, ""},
      {" \tvalue\r\n", " \t", "value\r\n"},
  };
  // Stripping stops at the first byte outside the set, so with " \t" as the set the trailing
  // "\r\n" stays.
  for (const auto& c : cases) EXPECT_EQ(trim(c.text, c.strip), c.trimmed) << c.text;
}

TEST(Decimal, DigitsOnlyWithinSixtyFourBits) {
  const struct {
    std::string_view digits;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
  };
  // 2^64 - 1 still fits; one more must give nothing instead of wrapping round to 0.
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.digits), c.value) << c.digits;
  EXPECT_TRUE(is_ascii_digit('0') && is_ascii_digit('9'));
  // '/' and ':' are the neighbours of '0' and '9' in ASCII, and '\xd9' is negative where char is
  // signed.
  EXPECT_FALSE(is_ascii_digit('/') || is_ascii_digit(':') || is_ascii_digit('\xd9'));
}

}  // namespace
}  // namespace rr::base
