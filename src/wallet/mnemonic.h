#pragma once
// Recovery phrases as BIP-39 defines them with the English word list: checking a
// phrase, and encoding entropy as a new phrase.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "base/secret_box.h"
#include "base/secret_text.h"
#include "wallet/max_phrase_words.h"
#include "wallet/phrase_error.h"

namespace rr::wallet {

/// The list positions of the words of a phrase that passed every check, the first
/// `count` of `values`; the values lie on secret pages and are wiped on destruction.
class WordPositions {
 public:
  size_t count = 0;
  [[nodiscard]] std::array<uint16_t, kMaxPhraseWords>& values() { return *values_; }
  [[nodiscard]] const std::array<uint16_t, kMaxPhraseWords>& values() const { return *values_; }

 private:
  base::SecretBox<std::array<uint16_t, kMaxPhraseWords>> values_;
};

/// Checks `phrase` in this order: the word count (12, 15, 18, 21 or 24), each word
/// against the list (the first unknown one is the error), the checksum. Returns the
/// word positions, or the first failure found. SHA-256 failing in OpenSSL is no
/// verdict on the phrase: it ends the process as an internal failure.
[[nodiscard]] std::variant<WordPositions, PhraseError> check_phrase(std::string_view phrase);

/// The words at `positions`, as they stand in the list, joined by single spaces.
[[nodiscard]] base::SecretText joined_words(const WordPositions& positions);

/// The phrase that encodes `entropy` (16, 20, 24, 28 or 32 bytes; anything else is a
/// broken assumption): its words joined by single spaces. SHA-256 failing in OpenSSL
/// ends the process as an internal failure.
[[nodiscard]] base::SecretText encode_phrase(std::span<const uint8_t> entropy);

}  // namespace rr::wallet
