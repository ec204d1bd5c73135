#pragma once
// The account key of a recovery phrase and its text form.

#include <string_view>
#include <variant>

#include "base/secret_text.h"
#include "wallet/curve.h"
#include "wallet/phrase_error.h"

namespace rr::wallet {

/// The account key of `phrase`: the phrase is checked (word count, words, checksum),
/// its seed derived with an empty passphrase and the key taken at m/44'/60'/0'/0/0.
/// Returns the key, always a valid private key, or the first failure. The user's
/// spacing never reaches the seed.
[[nodiscard]] std::variant<PrivateKey, PhraseError> account_key_of_phrase(std::string_view phrase);

/// "0x" and the 64 lower-case hexadecimal digits of `key`. Cannot fail.
[[nodiscard]] base::SecretText key_text(const PrivateKey& key);

}  // namespace rr::wallet
