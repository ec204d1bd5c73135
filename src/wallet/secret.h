#pragma once
// Holders for secrets (phrases, seeds, keys, chain codes) that overwrite their bytes
// with zeros when they go out of scope or are wiped on purpose. Copies are secrets of
// their own and are wiped too.

#include <array>
#include <cstddef>
#include <cstdint>

#include <openssl/crypto.h>

namespace rr::wallet {

/// `N` secret bytes, zero until written.
template <size_t N>
struct SecretBytes {
  std::array<uint8_t, N> bytes{};

  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { wipe(); }

  void wipe() { OPENSSL_cleanse(bytes.data(), N); }
  friend bool operator==(const SecretBytes&, const SecretBytes&) = default;
};

}  // namespace rr::wallet
