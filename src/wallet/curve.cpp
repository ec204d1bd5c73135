#include "wallet/curve.h"

#include <sys/random.h>

#include <algorithm>

#include <secp256k1.h>

#include "base/internal_failure.h"

namespace rr::wallet {
namespace {

// One context for the process, randomized once so that its blinding differs from run
// to run (libsecp256k1's protection of the private key against side channels). The
// blinding seed comes straight from the kernel: OpenSSL's random generator would cost
// a millisecond of set-up here for 32 bytes that are no key material.
const secp256k1_context* context() {
  static const secp256k1_context* const ctx = [] {
    secp256k1_context* created = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    RR_ASSERT(created != nullptr);
    SecretBytes<32> seed;
    RR_ASSERT(::getrandom(seed.bytes().data(), seed.bytes().size(), 0) == static_cast<ssize_t>(seed.bytes().size()));
    RR_ASSERT(secp256k1_context_randomize(created, seed.bytes().data()) == 1);
    return created;
  }();
  return ctx;
}

// Fails only for a key out of range, which PrivateKey cannot hold.
[[nodiscard]] secp256k1_pubkey public_key(const PrivateKey& key) {
  secp256k1_pubkey point;
  RR_ASSERT(secp256k1_ec_pubkey_create(context(), &point, key.bytes().data()) == 1);
  return point;
}

template <size_t Size>
[[nodiscard]] std::array<uint8_t, Size> serialized(const secp256k1_pubkey& point, unsigned int flags) {
  std::array<uint8_t, Size> encoded;
  size_t length = encoded.size();
  RR_ASSERT(secp256k1_ec_pubkey_serialize(secp256k1_context_static, encoded.data(), &length, &point, flags) == 1);
  RR_ASSERT(length == encoded.size());
  return encoded;
}

}  // namespace

std::optional<PrivateKey> PrivateKey::from_bytes(std::span<const uint8_t, 32> bytes) {
  if (secp256k1_ec_seckey_verify(secp256k1_context_static, bytes.data()) != 1) return std::nullopt;
  PrivateKey key;
  std::copy(bytes.begin(), bytes.end(), key.secret_.bytes().begin());
  return key;
}

std::optional<PrivateKey> PrivateKey::plus(const SecretBytes<32>& tweak) const {
  PrivateKey sum = *this;
  if (secp256k1_ec_seckey_tweak_add(secp256k1_context_static, sum.secret_.bytes().data(), tweak.bytes().data()) != 1)
    return std::nullopt;
  return sum;
}

CompressedPublicKey compressed_public_key(const PrivateKey& key) {
  return serialized<33>(public_key(key), SECP256K1_EC_COMPRESSED);
}

PublicKeyCoordinates public_key_coordinates(const PrivateKey& key) {
  std::array<uint8_t, 65> uncompressed = serialized<65>(public_key(key), SECP256K1_EC_UNCOMPRESSED);
  PublicKeyCoordinates coordinates;
  std::copy(uncompressed.begin() + 1, uncompressed.end(), coordinates.begin());  // after the 0x04 tag
  return coordinates;
}

}  // namespace rr::wallet
