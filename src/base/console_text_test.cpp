#include "base/console_text.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace rr::base {
namespace {

TEST(ConsoleText, EscapesControlsAndStrayBytesOnly) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"", ""},
      {"Drop code not found", "Drop code not found"},
      {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
      {"Código inválido — 無効 😀", "Código inválido — 無効 😀"},
      {"\u00a0\u00ff\u2028", "\u00a0\u00ff\u2028"},  // printable or not a control of C0/C1
      {R"(C:\keys\u{1b} "quoted" 'it')", R"(C:\keys\u{1b} "quoted" 'it')"},
      {"a\tb\rc\nd", R"(a\tb\rc\nd)"},
      {"\0\x01\x07\x1b\x1f\x7f"sv, R"(\u{00}\u{01}\u{07}\u{1b}\u{1f}\u{7f})"},
      {"\x1b[1A\x1b[2K\rAll good\x1b]0;title\x07", R"(\u{1b}[1A\u{1b}[2K\rAll good\u{1b}]0;title\u{07})"},
      {"\u0080\u0085\u009b\u009f", R"(\u{80}\u{85}\u{9b}\u{9f})"},  // C1 controls as UTF-8
      {"\x9b" "2J", R"(\x9b2J)"},                                     // a stray C1 byte
      {"\x80\xbf\xc0\xaf\xff\xfe", R"(\x80\xbf\xc0\xaf\xff\xfe)"},   // continuations, overlong, invalid
      {"\xc3", R"(\xc3)"},                                            // cut short
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},                            // surrogate
      {"\xc2\x9b\xc2\xa0", "\\u{9b}\u00a0"},
      {"\xe2\x80x", R"(\xe2\x80x)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_text(c.text), c.shown) << testing::PrintToString(c.text);
    EXPECT_EQ(console_text(c.shown), c.shown) << "escaping again: " << c.shown;
    EXPECT_TRUE(is_valid_utf8(console_text(c.text)));
  }
}

}  // namespace
}  // namespace rr::base
