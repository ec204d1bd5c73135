#pragma once
// The words of a recovery phrase: the text split at Unicode white space.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include <openssl/crypto.h>

#include "wallet/max_phrase_words.h"

namespace rr::wallet {

/// The words of a phrase as views into it: how many there are, and the first
/// kMaxPhraseWords of them. Where the words lie tells as much as the words, so the
/// views are wiped on destruction.
struct PhraseWords {
  size_t count = 0;
  std::array<std::string_view, kMaxPhraseWords> first{};

  PhraseWords() = default;
  PhraseWords(const PhraseWords&) = default;
  PhraseWords& operator=(const PhraseWords&) = default;
  ~PhraseWords() { OPENSSL_cleanse(first.data(), sizeof first); }

  /// The words kept: all of them when there are at most kMaxPhraseWords.
  [[nodiscard]] std::span<const std::string_view> kept() const { return {first.data(), std::min(count, first.size())}; }
};

/// The words of `phrase`: the maximal runs of characters without the Unicode
/// White_Space property, the text read as UTF-8. Bytes that are not well-formed UTF-8
/// belong to the word they stand in. Cannot fail.
[[nodiscard]] PhraseWords split_words(std::string_view phrase);

}  // namespace rr::wallet
