/*
 * Stretches the words of a phrase into a 64-byte seed, then walks from the seed's master node down
 * a fixed path to one private key. The words are hashed byte for byte, so they must arrive checked
 * and joined by single spaces.
 */
#include "wallet/derivation.h"

#include <array>

#include <openssl/evp.h>

#include "base/internal_failure.h"
#include "wallet/extended_key.h"

namespace rr::wallet {
namespace {

constexpr std::string_view kSeedSalt = "mnemonic";  // followed by the passphrase, always empty here
constexpr int kSeedIterations = 2048;
// Ordered from the root down; 44 + kHardened is 0x8000002c, and the last two steps are not
// hardened.
constexpr std::array<uint32_t, 5> kAccountPath = {44 + kHardened, 60 + kHardened, 0 + kHardened, 0, 0};

}  // namespace

Seed seed_of_words(std::string_view words) {
  Seed seed;
  if (PKCS5_PBKDF2_HMAC(words.data(), static_cast<int>(words.size()),
                        reinterpret_cast<const unsigned char*>(kSeedSalt.data()), static_cast<int>(kSeedSalt.size()),
                        kSeedIterations, EVP_sha512(), static_cast<int>(seed.bytes().size()), seed.bytes().data()) != 1)
    base::internal_failure("PBKDF2-HMAC-SHA512 failed");
  return seed;
}

std::optional<PrivateKey> account_key_of_seed(std::span<const uint8_t> seed) {
  std::optional<ExtendedKey> node = master_key(seed);
  for (uint32_t index : kAccountPath) {
    // Tested before each step because child_key needs a real parent; the result of the fifth step
    // is tested after the loop.
    if (!node) return std::nullopt;
    node = child_key(*node, index);
  }
  if (!node) return std::nullopt;
  return node->key;
}

}  // namespace rr::wallet
