#pragma once
// Generated from the Unicode 15.1.0 Character Database by scripts/generate_invisible_table.py;
// do not edit. Regenerate (Debian's unicode-data package installed) with
//   python3 scripts/generate_invisible_table.py

#include <array>

namespace rr::base {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

/// The code points that show nothing themselves in Unicode 15.1.0: every
/// Default_Ignorable_Code_Point, every format character (Cf) and the line and
/// paragraph separators (Zl, Zp), less the variation selectors. Sorted, and no two
/// ranges touch.
inline constexpr std::array<CodePointRange, 25> kInvisibleRanges{{
    {0x00AD, 0x00AD},    // SOFT HYPHEN
    {0x034F, 0x034F},    // COMBINING GRAPHEME JOINER
    {0x0600, 0x0605},    // ARABIC NUMBER SIGN .. ARABIC NUMBER MARK ABOVE
    {0x061C, 0x061C},    // ARABIC LETTER MARK
    {0x06DD, 0x06DD},    // ARABIC END OF AYAH
    {0x070F, 0x070F},    // SYRIAC ABBREVIATION MARK
    {0x0890, 0x0891},    // ARABIC POUND MARK ABOVE .. ARABIC PIASTRE MARK ABOVE
    {0x08E2, 0x08E2},    // ARABIC DISPUTED END OF AYAH
    {0x115F, 0x1160},    // HANGUL CHOSEONG FILLER .. HANGUL JUNGSEONG FILLER
    {0x17B4, 0x17B5},    // KHMER VOWEL INHERENT AQ .. KHMER VOWEL INHERENT AA
    {0x180E, 0x180E},    // MONGOLIAN VOWEL SEPARATOR
    {0x200B, 0x200F},    // ZERO WIDTH SPACE .. RIGHT-TO-LEFT MARK
    {0x2028, 0x202E},    // LINE SEPARATOR .. RIGHT-TO-LEFT OVERRIDE
    {0x2060, 0x206F},    // WORD JOINER .. NOMINAL DIGIT SHAPES (and unassigned)
    {0x3164, 0x3164},    // HANGUL FILLER
    {0xFEFF, 0xFEFF},    // ZERO WIDTH NO-BREAK SPACE
    {0xFFA0, 0xFFA0},    // HALFWIDTH HANGUL FILLER
    {0xFFF0, 0xFFFB},    // INTERLINEAR ANNOTATION ANCHOR .. INTERLINEAR ANNOTATION TERMINATOR (and unassigned)
    {0x110BD, 0x110BD},  // KAITHI NUMBER SIGN
    {0x110CD, 0x110CD},  // KAITHI NUMBER SIGN ABOVE
    {0x13430, 0x1343F},  // EGYPTIAN HIEROGLYPH VERTICAL JOINER .. EGYPTIAN HIEROGLYPH END WALLED ENCLOSURE
    {0x1BCA0, 0x1BCA3},  // SHORTHAND FORMAT LETTER OVERLAP .. SHORTHAND FORMAT UP STEP
    {0x1D173, 0x1D17A},  // MUSICAL SYMBOL BEGIN BEAM .. MUSICAL SYMBOL END PHRASE
    {0xE0000, 0xE00FF},  // LANGUAGE TAG .. CANCEL TAG (and unassigned)
    {0xE01F0, 0xE0FFF},  // unassigned
}};

}  // namespace rr::base
