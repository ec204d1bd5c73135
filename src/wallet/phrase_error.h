#pragma once
// Why a recovery phrase gives no account key, and the message the user sees for it.

#include <cstddef>
#include <string>
#include <utility>

namespace rr::wallet {

enum class PhraseErrorKind {
  word_count,    // not 12, 15, 18, 21 or 24 words
  unknown_word,  // a word that is not in the word list
  checksum,      // the checksum bits do not match the entropy
  derivation,    // the master key or a child key is not a valid private key
};

/// Made only by the factory of its kind, which takes what that kind carries.
struct PhraseError {
  [[nodiscard]] static PhraseError word_count(size_t count) { return {PhraseErrorKind::word_count, count, {}}; }
  [[nodiscard]] static PhraseError unknown_word(size_t position, std::string word) {
    return {PhraseErrorKind::unknown_word, position, std::move(word)};
  }
  [[nodiscard]] static PhraseError checksum() { return {PhraseErrorKind::checksum, 0, {}}; }
  [[nodiscard]] static PhraseError derivation() { return {PhraseErrorKind::derivation, 0, {}}; }

  PhraseErrorKind kind;
  size_t number = 0;  // word_count: the count; unknown_word: the word's position from 1
  std::string word;   // unknown_word: the word as written

 private:
  PhraseError(PhraseErrorKind error_kind, size_t error_number, std::string error_word)
      : kind(error_kind), number(error_number), word(std::move(error_word)) {}
};

/// The one-line message for `error`, ending in a line feed.
[[nodiscard]] std::string phrase_error_text(const PhraseError& error);

}  // namespace rr::wallet
