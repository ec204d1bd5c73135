/*
 * Derives an account's private key from a phrase by way of checked word positions and a seed, and
 * writes a key as "0x" and hexadecimal digits.
 */
#include "wallet/account_key.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "wallet/derivation.h"
#include "wallet/mnemonic.h"

namespace rr::wallet {

std::variant<PrivateKey, PhraseError> account_key_of_phrase(std::string_view phrase) {
  std::variant<WordPositions, PhraseError> checked = check_phrase(phrase);
  // Has to come before std::get below, which would throw on an error.
  if (auto* error = std::get_if<PhraseError>(&checked)) return std::move(*error);
  Seed seed = seed_of_words(joined_words(std::get<WordPositions>(checked)).view());
  std::optional<PrivateKey> key = account_key_of_seed(seed.bytes());
  if (!key) return PhraseError::derivation();
  return *key;
}

base::SecretText key_text(const PrivateKey& key) {
  base::SecretText text;
  text.append("0x");
  base::append_hex(text, key.bytes());
  return text;
}

}  // namespace rr::wallet
