#pragma once
// From a checked phrase to its seed (BIP-39, empty passphrase) and from a seed to the
// private keys of a BIP-32 tree.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "wallet/curve.h"
#include "wallet/secret.h"

namespace rr::wallet {

using Seed = SecretBytes<64>;

/// A private key with its chain code: one node of a BIP-32 tree.
struct ExtendedKey {
  PrivateKey key;
  SecretBytes<32> chain_code;
};

/// Added to a child index to make it hardened.
inline constexpr uint32_t kHardened = 0x80000000;

/// The BIP-39 seed of `words` (the phrase's words as in the list, joined by single
/// spaces) with an empty passphrase: PBKDF2-HMAC-SHA512, salt "mnemonic", 2048
/// iterations. Ends the process as an internal failure when OpenSSL cannot compute it.
[[nodiscard]] Seed seed_of_words(std::string_view words);

/// The BIP-32 master node of `seed`; nothing when its key is not a valid private key.
[[nodiscard]] std::optional<ExtendedKey> master_key(std::span<const uint8_t> seed);

/// The private child of `parent` at `index` (hardened from kHardened on); nothing when
/// the child's key is not a valid private key.
[[nodiscard]] std::optional<ExtendedKey> child_key(const ExtendedKey& parent, uint32_t index);

/// The private key at m/44'/60'/0'/0/0 below `seed`, the first account of coin type 60;
/// nothing when any node on the way is invalid (the next one is then not tried).
[[nodiscard]] std::optional<PrivateKey> account_key_of_seed(std::span<const uint8_t> seed);

}  // namespace rr::wallet
