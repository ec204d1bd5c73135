#pragma once

#include <string_view>

namespace rr::cli {

/// Jaro similarity of two texts, compared character by character (UTF-8 decoded;
/// a byte that is not valid UTF-8 counts as one character). 1 for two empty texts,
/// 0 when exactly one is empty.
[[nodiscard]] double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace rr::cli
