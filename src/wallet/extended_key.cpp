#include "wallet/extended_key.h"

#include <algorithm>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/internal_failure.h"

namespace rr::wallet {
namespace {

constexpr std::string_view kMasterKeyName = "Bitcoin seed";

// HMAC-SHA512 of `data` under `key`, split into its left half (the key material) and
// its right half (the chain code).
struct MacHalves {
  SecretBytes<32> left;
  ChainCode right;
};

MacHalves hmac_sha512_halves(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  SecretBytes<64> mac;
  unsigned int length = 0;
  if (HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.bytes().data(),
           &length) == nullptr)
    base::internal_failure("HMAC-SHA512 failed");
  RR_ASSERT(length == mac.bytes().size());
  const std::span<const uint8_t, 64> halves(mac.bytes());
  MacHalves split{.left = {}, .right = ChainCode(halves.last<32>())};
  std::ranges::copy(halves.first<32>(), split.left.bytes().begin());
  return split;
}

}  // namespace

ChainCode::ChainCode(std::span<const uint8_t, 32> bytes) { std::ranges::copy(bytes, secret_.bytes().begin()); }

std::optional<ExtendedKey> master_key(std::span<const uint8_t> seed) {
  auto name = std::span(reinterpret_cast<const uint8_t*>(kMasterKeyName.data()), kMasterKeyName.size());
  MacHalves halves = hmac_sha512_halves(name, seed);
  std::optional<PrivateKey> key = PrivateKey::from_bytes(halves.left.bytes());
  if (!key) return std::nullopt;
  return ExtendedKey{std::move(*key), std::move(halves.right)};
}

std::optional<ExtendedKey> child_key(const ExtendedKey& parent, uint32_t index) {
  // The HMAC data: 0x00 and the parent key for a hardened index, the parent's compressed
  // public key otherwise; then the index, 4 bytes big-endian.
  SecretBytes<37> data;
  if (index >= kHardened) {
    std::ranges::copy(parent.key.bytes(), data.bytes().begin() + 1);
  } else {
    std::ranges::copy(compressed_public_key(parent.key), data.bytes().begin());
  }
  for (size_t i = 0; i < 4; ++i) data.bytes()[33 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));

  MacHalves halves = hmac_sha512_halves(parent.chain_code.bytes(), data.bytes());
  std::optional<PrivateKey> key = parent.key.plus(halves.left);
  if (!key) return std::nullopt;
  return ExtendedKey{std::move(*key), std::move(halves.right)};
}

}  // namespace rr::wallet
