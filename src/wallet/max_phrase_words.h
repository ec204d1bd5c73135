#pragma once
// The longest recovery phrase that BIP-39 defines, in words.

#include <cstddef>

namespace rr::wallet {

inline constexpr size_t kMaxPhraseWords = 24;

}  // namespace rr::wallet
