#pragma once
// The nodes of a BIP-32 tree of private keys: the master node of a seed and the
// private child of a node.

#include <cstdint>
#include <optional>
#include <span>

#include "wallet/curve.h"
#include "wallet/secret.h"

namespace rr::wallet {

/// The chain code of a BIP-32 node: 32 secret bytes that key the derivation of the
/// node's children. A type of its own, so that it can never be taken for a key. Its
/// bytes lie on secret pages and are wiped when it goes.
class ChainCode {
 public:
  explicit ChainCode(std::span<const uint8_t, 32> bytes);
  [[nodiscard]] std::span<const uint8_t, 32> bytes() const { return secret_.bytes(); }

 private:
  SecretBytes<32> secret_;
};

/// A private key with its chain code: one node of a BIP-32 tree.
struct ExtendedKey {
  PrivateKey key;
  ChainCode chain_code;
};

/// Added to a child index to make it hardened.
inline constexpr uint32_t kHardened = 0x80000000;

/// The BIP-32 master node of `seed`; nothing when its key is not a valid private key.
[[nodiscard]] std::optional<ExtendedKey> master_key(std::span<const uint8_t> seed);

/// The private child of `parent` at `index` (hardened from kHardened on); nothing when
/// the child's key is not a valid private key.
[[nodiscard]] std::optional<ExtendedKey> child_key(const ExtendedKey& parent, uint32_t index);

}  // namespace rr::wallet
