// Any bytes through console_text: the result holds no control a terminal could act on
// and no character of the invisible table (default-ignorable, format, separator),
// stays well-formed UTF-8, is a fixed point, and printable input comes back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_text.h"
#include "base/invisible_ranges.h"
#include "base/utf8.h"
#include "fuzz_check.h"

namespace {

bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

// The generated table, read by a scan of its own rather than console_text's search.
bool is_invisible(char32_t code_point) {
  for (const auto& range : rr::base::kInvisibleRanges)
    if (code_point >= range.first && code_point <= range.last) return true;
  return false;
}

bool has_unshown(std::string_view text) {
  for (char32_t code_point : rr::base::decode_utf8_lossy(text))
    if (is_control(code_point) || is_invisible(code_point)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = rr::base::console_text(text);

  FUZZ_CHECK(rr::base::is_valid_utf8(shown));
  FUZZ_CHECK(!has_unshown(shown));
  FUZZ_CHECK(rr::base::console_text(shown) == shown);
  if (rr::base::is_valid_utf8(text) && !has_unshown(text))
    FUZZ_CHECK(shown == text);
  else
    FUZZ_CHECK(shown != text);
  return 0;
}
