#pragma once
// Holders for secrets (phrases, seeds, keys, chain codes) that overwrite their bytes
// with zeros when they go out of scope or are wiped on purpose. The bytes lie on
// secret pages (base/secret_pages.h), wherever the holder lies. Copies are secrets of
// their own and are wiped too.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/secret_box.h"

namespace rr::wallet {

/// `N` secret bytes, zero until written.
template <size_t N>
class SecretBytes {
 public:
  [[nodiscard]] std::array<uint8_t, N>& bytes() { return *bytes_; }
  [[nodiscard]] const std::array<uint8_t, N>& bytes() const { return *bytes_; }

  void wipe() { bytes_.wipe(); }
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.bytes() == b.bytes(); }

 private:
  base::SecretBox<std::array<uint8_t, N>> bytes_;
};

}  // namespace rr::wallet
