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
      {"\u00a0\u00ff\u2027\u202f", "\u00a0\u00ff\u2027\u202f"},  // printable, no control of C0/C1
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

TEST(ConsoleText, EscapesInvisibleFormatCharacters) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      // the first and last of each range, and the printable neighbours on both sides
      {"\u061b\u061c\u061d", "\u061b\\u{61c}\u061d"},
      {"\u200a\u200b\u200c\u200d\u200e\u200f\u2010",
       "\u200a\\u{200b}\\u{200c}\\u{200d}\\u{200e}\\u{200f}\u2010"},
      {"\u2027\u2028\u2029\u202a\u202b\u202c\u202d\u202e\u202f",
       "\u2027\\u{2028}\\u{2029}\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}\u202f"},
      {"\u205f\u2060\u2064\u2066\u2069\u206a\u206f\u2070",
       "\u205f\\u{2060}\\u{2064}\\u{2066}\\u{2069}\\u{206a}\\u{206f}\u2070"},
      {"\ufefc\ufeff\uff01", "\ufefc\\u{feff}\uff01"},
      {"\ufff8\ufff9\ufffb\ufffc\ufffd", "\ufff8\\u{fff9}\\u{fffb}\ufffc\ufffd"},
      // a refusal whose right-to-left override would show "...gnp.exe" as "...exe.png"
      {"Code expired: see invoice_\u202egnp.exe", "Code expired: see invoice_\\u{202e}gnp.exe"},
      {"\u2067\u05e9\u05dc\u05d5\u05dd\u2069 ok", "\\u{2067}\u05e9\u05dc\u05d5\u05dd\\u{2069} ok"},  // Hebrew stays
      {"\xef\xbb\xbf{\"detail\": 1}", "\\u{feff}{\"detail\": 1}"},  // a byte order mark in front
      {"zero\u200bwidth", "zero\\u{200b}width"},
      // an emoji sequence shows its zero-width joiner escaped; a variation selector stays
      {"\U0001f469\u200d\U0001f4bb \u2764\ufe0f", "\U0001f469\\u{200d}\U0001f4bb \u2764\ufe0f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_text(c.text), c.shown) << testing::PrintToString(c.text);
    EXPECT_EQ(console_text(c.shown), c.shown) << "escaping again: " << c.shown;
  }
}

}  // namespace
}  // namespace rr::base
