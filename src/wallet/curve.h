#pragma once
// The secp256k1 operations the wallet needs, all done by libsecp256k1.

#include <array>
#include <cstdint>
#include <optional>

#include "wallet/secret.h"

namespace rr::wallet {

/// A secp256k1 private scalar, 32 bytes big-endian.
using PrivateKey = SecretBytes<32>;
/// The SEC1 compressed encoding of a public key: 0x02 or 0x03, then X.
using CompressedPublicKey = std::array<uint8_t, 33>;
/// The affine coordinates X and Y of a public key, 32 bytes big-endian each.
using PublicKeyCoordinates = std::array<uint8_t, 64>;

/// True when `key` is in the range 1 to n-1, n being the group order.
[[nodiscard]] bool is_valid_private_key(const PrivateKey& key);

/// `key` times the generator, compressed; nothing when `key` is not a valid private key.
[[nodiscard]] std::optional<CompressedPublicKey> compressed_public_key(const PrivateKey& key);

/// `key` times the generator as X followed by Y; nothing when `key` is not a valid
/// private key.
[[nodiscard]] std::optional<PublicKeyCoordinates> public_key_coordinates(const PrivateKey& key);

/// (`key` + `tweak`) mod n, written into `key`; false, with `key` unspecified, when
/// `tweak` is not below n or the sum is 0.
[[nodiscard]] bool add_to_private_key(PrivateKey& key, const SecretBytes<32>& tweak);

}  // namespace rr::wallet
