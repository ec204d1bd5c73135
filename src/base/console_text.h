#pragma once
// Text from outside the program (a server's reply, a header field, a URL it names)
// made safe to show on a terminal: shown, never obeyed.

#include <string>
#include <string_view>

namespace rr::base {

/// `text` with every character that a terminal could act on,
/// or that could change what it shows without showing itself, written as an escape:
/// tab, carriage return and line feed as \t, \r and \n;
/// the other C0 controls, DEL and the C1 controls U+0080 to U+009F as \u{XX} (two lower-case hex digits);
/// every character that Unicode marks default-ignorable or as a format character (Cf),
/// and the line and paragraph separators, as \u{XXX...} (their lower-case hex digits, \u{202e}),
/// but not the variation selectors, so that an emoji with U+FE0F shows as it came
/// (the table generated from Unicode's data: `kInvisibleRanges`, base/invisible_ranges.h;
/// the tag characters U+E0000 to U+E007F, which can hide a whole sentence, are in it);
/// a byte that is not part of well-formed UTF-8 as \xXX.
/// Everything else, non-ASCII letters and backslashes included, is kept as it is.
/// The result is well-formed UTF-8 without those characters,
/// so it stays on one line in the order it came,
/// and escaping it again changes nothing.
[[nodiscard]] std::string console_text(std::string_view text);

}  // namespace rr::base
