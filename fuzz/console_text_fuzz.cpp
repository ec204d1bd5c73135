// Any bytes through console_text: the result holds no control a terminal could act on
// and no invisible format character, stays well-formed UTF-8, is a fixed point, and
// printable input comes back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_text.h"
#include "base/utf8.h"
#include "fuzz_check.h"

namespace {

bool is_control(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

// The bidirectional, zero-width, separator, invisible-operator and other format
// characters that change what a terminal shows without showing themselves.
bool is_invisible_format(char32_t code_point) {
  constexpr struct {
    char32_t first, last;
  } ranges[] = {{0x061C, 0x061C}, {0x200B, 0x200F}, {0x2028, 0x2029}, {0x202A, 0x202E},
                {0x2060, 0x2069}, {0x206A, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}};
  for (const auto& range : ranges)
    if (code_point >= range.first && code_point <= range.last) return true;
  return false;
}

bool has_unshown(std::string_view text) {
  for (char32_t code_point : rr::base::decode_utf8_lossy(text))
    if (is_control(code_point) || is_invisible_format(code_point)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = rr::base::console_text(text);

  FUZZ_CHECK(rr::base::is_valid_utf8(shown));
  FUZZ_CHECK(!has_unshown(shown));
  FUZZ_CHECK(rr::base::console_text(shown) == shown);
  if (rr::base::is_valid_utf8(text) && !has_unshown(text)) FUZZ_CHECK(shown == text);
  else FUZZ_CHECK(shown != text);
  return 0;
}
