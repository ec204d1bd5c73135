#pragma once
// Text from outside the program (a server's reply, a header field, a URL it names)
// made safe to show on a terminal: shown, never obeyed.

#include <string>
#include <string_view>

namespace rr::base {

/// `text` with every character that a terminal could act on, or that could change
/// what it shows without showing itself, written as an escape: tab, carriage return
/// and line feed as \t, \r and \n; the other C0 controls, DEL and the C1 controls
/// U+0080 to U+009F as \u{XX} (two lower-case hex digits); the invisible format
/// characters U+061C, U+200B to U+200F, U+2028 to U+202E, U+2060 to U+206F, U+FEFF
/// and U+FFF9 to U+FFFB as \u{XXX...} (their lower-case hex digits, \u{202e}); a byte
/// that is not part of well-formed UTF-8 as \xXX. Everything else, non-ASCII
/// letters and backslashes included, is kept as it is. The result is well-formed
/// UTF-8 without those characters, so it stays on one line in the order it came,
/// and escaping it again changes nothing.
[[nodiscard]] std::string console_text(std::string_view text);

}  // namespace rr::base
