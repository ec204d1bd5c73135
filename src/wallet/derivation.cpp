#include "wallet/derivation.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/internal_failure.h"

namespace rr::wallet {
namespace {

constexpr std::string_view kSeedSalt = "mnemonic";  // followed by the passphrase, always empty here
constexpr int kSeedIterations = 2048;
constexpr std::string_view kMasterKeyName = "Bitcoin seed";
constexpr std::array<uint32_t, 5> kAccountPath = {44 + kHardened, 60 + kHardened, 0 + kHardened, 0, 0};

// HMAC-SHA512 of `data` under `key`, split into its left half (the key material) and
// its right half (the chain code).
ExtendedKey hmac_sha512_halves(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  SecretBytes<64> mac;
  unsigned int length = 0;
  if (HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.bytes.data(),
           &length) == nullptr)
    base::internal_failure("HMAC-SHA512 failed");
  RR_ASSERT(length == mac.bytes.size());
  ExtendedKey halves;
  std::copy(mac.bytes.begin(), mac.bytes.begin() + 32, halves.key.bytes.begin());
  std::copy(mac.bytes.begin() + 32, mac.bytes.end(), halves.chain_code.bytes.begin());
  return halves;
}

}  // namespace

Seed seed_of_words(std::string_view words) {
  Seed seed;
  if (PKCS5_PBKDF2_HMAC(words.data(), static_cast<int>(words.size()),
                        reinterpret_cast<const unsigned char*>(kSeedSalt.data()), static_cast<int>(kSeedSalt.size()),
                        kSeedIterations, EVP_sha512(), static_cast<int>(seed.bytes.size()), seed.bytes.data()) != 1)
    base::internal_failure("PBKDF2-HMAC-SHA512 failed");
  return seed;
}

std::optional<ExtendedKey> master_key(std::span<const uint8_t> seed) {
  auto name = std::span(reinterpret_cast<const uint8_t*>(kMasterKeyName.data()), kMasterKeyName.size());
  ExtendedKey master = hmac_sha512_halves(name, seed);
  if (!is_valid_private_key(master.key)) return std::nullopt;
  return master;
}

std::optional<ExtendedKey> child_key(const ExtendedKey& parent, uint32_t index) {
  // The HMAC data: 0x00 and the parent key for a hardened index, the parent's compressed
  // public key otherwise; then the index, 4 bytes big-endian.
  SecretBytes<37> data;
  if (index >= kHardened) {
    std::copy(parent.key.bytes.begin(), parent.key.bytes.end(), data.bytes.begin() + 1);
  } else {
    std::optional<CompressedPublicKey> public_key = compressed_public_key(parent.key);
    if (!public_key) return std::nullopt;
    std::copy(public_key->begin(), public_key->end(), data.bytes.begin());
  }
  for (size_t i = 0; i < 4; ++i) data.bytes[33 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));

  ExtendedKey child = hmac_sha512_halves(parent.chain_code.bytes, data.bytes);
  SecretBytes<32> tweak = child.key;
  child.key = parent.key;
  if (!add_to_private_key(child.key, tweak)) return std::nullopt;
  return child;
}

std::optional<PrivateKey> account_key_of_seed(std::span<const uint8_t> seed) {
  std::optional<ExtendedKey> node = master_key(seed);
  for (uint32_t index : kAccountPath) {
    if (!node) return std::nullopt;
    node = child_key(*node, index);
  }
  if (!node) return std::nullopt;
  return node->key;
}

}  // namespace rr::wallet
