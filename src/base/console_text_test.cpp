#include "base/console_text.h"

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/invisible_ranges.h"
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
      {"\x9b\x32J", R"(\x9b2J)"},                                   // a stray C1 byte before "2J"
      {"\x80\xbf\xc0\xaf\xff\xfe", R"(\x80\xbf\xc0\xaf\xff\xfe)"},  // continuations, overlong, invalid
      {"\xc3", R"(\xc3)"},                                          // cut short
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},                          // surrogate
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
      {"\u200a\u200b\u200c\u200d\u200e\u200f\u2010", "\u200a\\u{200b}\\u{200c}\\u{200d}\\u{200e}\\u{200f}\u2010"},
      {"\u2027\u2028\u2029\u202a\u202b\u202c\u202d\u202e\u202f",
       "\u2027\\u{2028}\\u{2029}\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}\u202f"},
      {"\u205f\u2060\u2064\u2065\u2066\u2069\u206a\u206f\u2070",
       "\u205f\\u{2060}\\u{2064}\\u{2065}\\u{2066}\\u{2069}\\u{206a}\\u{206f}\u2070"},
      {"\ufefc\ufeff\uff01", "\ufefc\\u{feff}\uff01"},
      {"\uffee\ufff9\ufffb\ufffc\ufffd", "\uffee\\u{fff9}\\u{fffb}\ufffc\ufffd"},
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

// Unicode 15.1's default-ignorable code points and format characters, and the line
// and paragraph separators, from its code charts rather than from the generated table:
// the first and last of each stretch escaped, the characters around it kept (the
// variation selectors among them), whatever the table says.
TEST(ConsoleText, EscapesWhatUnicodeMarksInvisibleAndNothingAroundIt) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"\u00ac\u00ad\u00ae", "\u00ac\\u{ad}\u00ae"},                 // soft hyphen
      {"\u034e\u034f\u0350", "\u034e\\u{34f}\u0350"},                // combining grapheme joiner
      {"\u05ff\u0600\u0605\u0606", "\u05ff\\u{600}\\u{605}\u0606"},  // Arabic number signs
      {"\u06dc\u06dd\u06de \u070e\u070f\u0710", "\u06dc\\u{6dd}\u06de \u070e\\u{70f}\u0710"},
      {"\u088e\u0890\u0891\u0898 \u08e1\u08e2\u08e3", "\u088e\\u{890}\\u{891}\u0898 \u08e1\\u{8e2}\u08e3"},
      {"\u115e\u115f\u1160\u1161", "\u115e\\u{115f}\\u{1160}\u1161"},  // Hangul fillers
      {"\u17b3\u17b4\u17b5\u17b6", "\u17b3\\u{17b4}\\u{17b5}\u17b6"},  // Khmer inherent vowels
      // Mongolian: the vowel separator escaped, the free variation selectors kept
      {"\u180a\u180b\u180d\u180e\u180f\u1810", "\u180a\u180b\u180d\\u{180e}\u180f\u1810"},
      {"\u3163\u3164\u3165 \uff9f\uffa0\uffa1", "\u3163\\u{3164}\u3165 \uff9f\\u{ffa0}\uffa1"},
      {"\ufdff\ufe00\ufe0f\ufe10", "\ufdff\ufe00\ufe0f\ufe10"},  // variation selectors
      {"\ufefe\ufeff\uff00", "\ufefe\\u{feff}\uff00"},
      {"\uffef\ufff0\ufff8\ufffb\ufffc", "\uffef\\u{fff0}\\u{fff8}\\u{fffb}\ufffc"},  // reserved ones too
      {"\U000110bc\U000110bd\U000110be \U000110cc\U000110cd\U000110ce",
       "\U000110bc\\u{110bd}\U000110be \U000110cc\\u{110cd}\U000110ce"},
      {"\U0001342f\U00013430\U0001343f\U00013440", "\U0001342f\\u{13430}\\u{1343f}\U00013440"},
      {"\U0001bc9f\U0001bca0\U0001bca3\U0001bca4", "\U0001bc9f\\u{1bca0}\\u{1bca3}\U0001bca4"},
      {"\U0001d172\U0001d173\U0001d17a\U0001d17b", "\U0001d172\\u{1d173}\\u{1d17a}\U0001d17b"},
      // tags, the reserved rest of their block, the supplementary variation selectors
      {"\U000dffff\U000e0000\U000e0001\U000e0020\U000e007f\U000e0080\U000e00ff\U000e0100",
       "\U000dffff\\u{e0000}\\u{e0001}\\u{e0020}\\u{e007f}\\u{e0080}\\u{e00ff}\U000e0100"},
      {"\U000e01ef\U000e01f0\U000e0fff\U000e1000", "\U000e01ef\\u{e01f0}\\u{e0fff}\U000e1000"},
      // a refusal followed by a sentence in tag characters, which a terminal does not show
      {"Code already used\U000e0073\U000e0065\U000e006e\U000e0064\U000e0020\U000e0079\U000e006f\U000e0075"
       "\U000e0072\U000e0020\U000e0070\U000e0068\U000e0072\U000e0061\U000e0073\U000e0065",
       R"(Code already used\u{e0073}\u{e0065}\u{e006e}\u{e0064}\u{e0020}\u{e0079}\u{e006f}\u{e0075})"
       R"(\u{e0072}\u{e0020}\u{e0070}\u{e0068}\u{e0072}\u{e0061}\u{e0073}\u{e0065})"},
      // a flag written with tags (England) shows them escaped; keycaps keep U+FE0F
      {"\U0001f3f4\U000e0067\U000e0062\U000e007f 1\ufe0f\u20e3",
       "\U0001f3f4\\u{e0067}\\u{e0062}\\u{e007f} 1\ufe0f\u20e3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_text(c.text), c.shown) << testing::PrintToString(c.text);
    EXPECT_EQ(console_text(c.shown), c.shown) << "escaping again: " << c.shown;
  }
}

// `code_point` as UTF-8; the code point must be a scalar value.
std::string utf8(char32_t code_point) {
  if (code_point < 0x80) return std::string(1, static_cast<char>(code_point));
  const int continuations = code_point < 0x800 ? 1 : code_point < 0x10000 ? 2 : 3;
  constexpr unsigned kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
  std::string bytes(1, static_cast<char>(kLeads[continuations] | (code_point >> (6 * continuations))));
  for (int i = continuations - 1; i >= 0; --i) bytes += static_cast<char>(0x80 | ((code_point >> (6 * i)) & 0x3F));
  return bytes;
}

std::string escape(char32_t code_point) {
  std::ostringstream text;
  text << "\\u{" << std::hex << static_cast<uint32_t>(code_point) << '}';
  return text.str();
}

// Whatever version the table was generated from: both ends of every range are
// escaped and the code points just outside it kept, which the search must get right
// at every boundary.
TEST(ConsoleText, EscapesBothEndsOfEveryRangeOfTheTable) {
  for (const CodePointRange& range : kInvisibleRanges) {
    SCOPED_TRACE(escape(range.first));
    EXPECT_EQ(console_text(utf8(range.first)), escape(range.first));
    EXPECT_EQ(console_text(utf8(range.last)), escape(range.last));
    for (char32_t outside : {static_cast<char32_t>(range.first - 1), static_cast<char32_t>(range.last + 1)}) {
      const bool is_control = outside < 0x20 || (outside >= 0x7F && outside <= 0x9F);
      const bool is_surrogate = outside >= 0xD800 && outside <= 0xDFFF;
      if (is_control || is_surrogate || outside > 0x10FFFF) continue;  // escaped for other reasons, or no character
      ASSERT_TRUE(is_valid_utf8(utf8(outside)));
      EXPECT_EQ(console_text(utf8(outside)), utf8(outside)) << escape(outside);
    }
  }
}

}  // namespace
}  // namespace rr::base
