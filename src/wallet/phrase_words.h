#pragma once
// The words of a recovery phrase: the text split at Unicode white space.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "base/secret_box.h"
#include "wallet/max_phrase_words.h"

namespace rr::wallet {

/// The words of a phrase as views into it: how many there are, and the first
/// kMaxPhraseWords of them. Where the words lie tells as much as the words, so the
/// views lie on secret pages and are wiped on destruction.
class PhraseWords {
 public:
  size_t count = 0;
  [[nodiscard]] std::array<std::string_view, kMaxPhraseWords>& first() { return *first_; }
  [[nodiscard]] const std::array<std::string_view, kMaxPhraseWords>& first() const { return *first_; }

  /// The words kept: all of them when there are at most kMaxPhraseWords.
  [[nodiscard]] std::span<const std::string_view> kept() const {
    return {first().data(), std::min(count, first().size())};
  }

 private:
  base::SecretBox<std::array<std::string_view, kMaxPhraseWords>> first_;
};

/// The words of `phrase`: the maximal runs of characters without the Unicode
/// White_Space property, the text read as UTF-8. Bytes that are not well-formed UTF-8
/// belong to the word they stand in. Cannot fail.
[[nodiscard]] PhraseWords split_words(std::string_view phrase);

}  // namespace rr::wallet
