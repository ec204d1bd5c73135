/*
 * Turns a PhraseError into the line the user reads: the kind chooses the text, and number and word
 * go in only for the kinds that carry them.
 */
#include "wallet/phrase_error.h"

#include "base/internal_failure.h"

namespace rr::wallet {

std::string phrase_error_text(const PhraseError& error) {
  switch (error.kind) {
    case PhraseErrorKind::word_count:
      return "Recovery phrase has an invalid word count: " + std::to_string(error.number) +
             ". Word count must be 12, 15, 18, 21, or 24\n";
    case PhraseErrorKind::unknown_word:
      return "Recovery phrase contains an unknown word " + std::to_string(error.number) + " - '" + error.word + "'\n";
    case PhraseErrorKind::checksum: return "Invalid recovery phrase: the mnemonic has an invalid checksum\n";
    case PhraseErrorKind::derivation: return "Unable to derive from child key: cryptographic error\n";
  }
  // Each case returns, so only a kind outside the enum gets here.
  base::internal_failure("unknown PhraseErrorKind");
}

}  // namespace rr::wallet
