#pragma once
// From a checked phrase to its seed (BIP-39, empty passphrase) and from a seed to its
// account key.

#include <optional>
#include <span>
#include <string_view>

#include "wallet/curve.h"
#include "wallet/secret.h"

namespace rr::wallet {

using Seed = SecretBytes<64>;

/// The BIP-39 seed of `words` (the phrase's words as in the list, joined by single
/// spaces) with an empty passphrase: PBKDF2-HMAC-SHA512, salt "mnemonic", 2048
/// iterations. Ends the process as an internal failure when OpenSSL cannot compute it.
[[nodiscard]] Seed seed_of_words(std::string_view words);

/// The private key at m/44'/60'/0'/0/0 below `seed`, the first account of coin type 60;
/// nothing when any node on the way is invalid (the next one is then not tried).
[[nodiscard]] std::optional<PrivateKey> account_key_of_seed(std::span<const uint8_t> seed);

}  // namespace rr::wallet
