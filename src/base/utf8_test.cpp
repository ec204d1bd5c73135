/*
 * Exercises strict validation and lossy decoding with well-formed text of one to four bytes per
 * character and with malformed input. Byte strings are written as escapes, and failure messages go
 * through PrintToString because the text itself may not be printable.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace rr::base {
namespace {

TEST(Utf8, ValidatesWellFormedTextOnly) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe2\x80\x83\xf0\x9f\x98\x80", true},
      {"\xff", false},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8, DecodesLossily) {
  // 0xFF can't begin a sequence, so it comes out as the value 0xFF after the two decoded
  // characters.
  EXPECT_EQ(decode_utf8_lossy("a\xc3\xa9\xff"), (std::vector<char32_t>{U'a', U'\u00e9', 0xFF}));
  EXPECT_EQ(utf8_sequence_length("\xe2\x80\x83x"), 3u);
  // E2 announces three bytes but only two are there, so the length falls back to 1.
  EXPECT_EQ(utf8_sequence_length("\xe2x"), 1u);
  const struct {
    std::string_view text;
    char32_t code_point;
    size_t length;
  } firsts[] = {
      {"ab", U'a', 1},
      {"\xd8\x9cx", U'\u061c', 2},
      {"\xe2\x80\xaex", U'\u202e', 3},
      {"\xf0\x9f\x98\x80", U'\U0001f600', 4},
      {"\xe2\x80", 0xE2, 1},
      {"\xc0\xaf", 0xC0, 1},
  };
  for (const auto& c : firsts) {
    const LossyCodePoint first = first_code_point_lossy(c.text);
    EXPECT_EQ(first.code_point, c.code_point) << testing::PrintToString(c.text);
    EXPECT_EQ(first.length, c.length) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace rr::base
