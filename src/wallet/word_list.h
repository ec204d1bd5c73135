#pragma once
// The BIP-39 English word list, compiled into the program from bip39-english.txt.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rr::wallet {

inline constexpr size_t kWordListSize = 2048;

/// The list in its published order, which is ascending byte order; a word's position
/// is its 11-bit value.
extern const std::array<std::string_view, kWordListSize> kWordList;

/// The position of `word` in the list (exact, byte for byte), or nothing.
[[nodiscard]] std::optional<uint16_t> word_position(std::string_view word);

}  // namespace rr::wallet
