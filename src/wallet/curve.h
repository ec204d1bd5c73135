#pragma once
// The secp256k1 operations the wallet needs, all done by libsecp256k1.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "wallet/secret.h"

namespace rr::wallet {

/// A secp256k1 private key: a scalar in the range 1 to n-1 (n the group order), 32
/// bytes big-endian. Only from_bytes and plus make one, and both check the range, so
/// an invalid key cannot exist. Its bytes lie on secret pages and are wiped when it
/// goes.
class PrivateKey {
 public:
  /// The key of `bytes`; nothing when they are 0 or not below n.
  [[nodiscard]] static std::optional<PrivateKey> from_bytes(std::span<const uint8_t, 32> bytes);

  /// (this key + `tweak`) mod n; nothing when `tweak` is not below n or the sum is 0.
  [[nodiscard]] std::optional<PrivateKey> plus(const SecretBytes<32>& tweak) const;

  [[nodiscard]] std::span<const uint8_t, 32> bytes() const { return secret_.bytes(); }

 private:
  PrivateKey() = default;
  SecretBytes<32> secret_;
};
/// The SEC1 compressed encoding of a public key: 0x02 or 0x03, then X.
using CompressedPublicKey = std::array<uint8_t, 33>;
/// The affine coordinates X and Y of a public key, 32 bytes big-endian each.
using PublicKeyCoordinates = std::array<uint8_t, 64>;

/// `key` times the generator, compressed. Cannot fail.
[[nodiscard]] CompressedPublicKey compressed_public_key(const PrivateKey& key);

/// `key` times the generator as X followed by Y. Cannot fail.
[[nodiscard]] PublicKeyCoordinates public_key_coordinates(const PrivateKey& key);

}  // namespace rr::wallet
