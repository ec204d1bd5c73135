/*
 * Compares the output of phrase_error_text byte for byte with the expected line for an error from
 * each PhraseError factory.
 */
#include "wallet/phrase_error.h"

#include <string_view>

#include <gtest/gtest.h>

namespace rr::wallet {
namespace {

TEST(PhraseErrorText, IsExact) {
  // The unknown word holds a quote, a two-byte letter and the lone byte 0xFF; the expected message
  // carries them through unescaped.
  const struct {
    PhraseError error;
    std::string_view message;
  } cases[] = {
      {PhraseError::word_count(0),
       "Recovery phrase has an invalid word count: 0. Word count must be 12, 15, 18, 21, or 24\n"},
      {PhraseError::word_count(524288),
       "Recovery phrase has an invalid word count: 524288. Word count must be 12, 15, 18, 21, or 24\n"},
      {PhraseError::unknown_word(3, "Tëst'\xff"), "Recovery phrase contains an unknown word 3 - 'Tëst'\xff'\n"},
      {PhraseError::checksum(), "Invalid recovery phrase: the mnemonic has an invalid checksum\n"},
      {PhraseError::derivation(), "Unable to derive from child key: cryptographic error\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(phrase_error_text(c.error), c.message);
}

}  // namespace
}  // namespace rr::wallet
