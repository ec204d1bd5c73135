#pragma once
// Tests only: reading what a secret left on secret pages (base/secret_pages.h) after it
// went. The witness takes a block of its own first; the secrets taken after it on the
// same page cannot take the page away, so their bytes can still be read there.

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "base/secret_pages.h"

namespace rr::test_support {

class SecretPageWitness {
 public:
  SecretPageWitness() : block_(base::take_secret_block(1)) {}
  SecretPageWitness(const SecretPageWitness&) = delete;
  SecretPageWitness& operator=(const SecretPageWitness&) = delete;
  ~SecretPageWitness() { base::give_back_secret_block(block_); }

  /// Whether all `size` bytes at `part` lie on the witness's page.
  [[nodiscard]] bool shares_page(const void* part, size_t size) const {
    const auto page = [](uintptr_t at) { return at / static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)); };
    const auto at = reinterpret_cast<uintptr_t>(part);
    return size > 0 && page(at) == page(reinterpret_cast<uintptr_t>(block_)) &&
           page(at + size - 1) == page(reinterpret_cast<uintptr_t>(block_));
  }

  /// How many of the `size` bytes at `part` are not zero, read one by one as the
  /// compiler must (volatile), whatever it knows of what lay there, and whether the
  /// secret there still lives or not. SIZE_MAX when they do not share the page.
  [[nodiscard]] size_t bytes_left(const void* part, size_t size) const {
    if (!shares_page(part, size)) return SIZE_MAX;
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(part);
    size_t left = 0;
    for (size_t i = 0; i < size; ++i) left += bytes[i] != 0 ? 1 : 0;
    return left;
  }

 private:
  void* block_;
};

}  // namespace rr::test_support
