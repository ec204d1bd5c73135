#pragma once
// A secret of fixed size (a key, a seed, a chain code, the words of a phrase) that
// lives on secret pages, wherever its holder lives, and is wiped there.

#include <memory>
#include <type_traits>

#include <openssl/crypto.h>

#include "base/secret_pages.h"

namespace rr::base {

/// One T, all zeros until written, in a block of its own on secret pages
/// (base/secret_pages.h): left out of core dumps, locked where the limit allows.
/// A copy is a secret of its own, in a block of its own. There is no moving, so no box
/// is ever empty. The value is wiped before its block is handed back.
template <typename T>
class SecretBox {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SecretBox() : value_(std::construct_at(static_cast<T*>(take_secret_block(sizeof(T))))) {}
  SecretBox(const SecretBox& other)
      : value_(std::construct_at(static_cast<T*>(take_secret_block(sizeof(T))), *other.value_)) {}
  SecretBox& operator=(const SecretBox& other) {
    *value_ = *other.value_;
    return *this;
  }
  ~SecretBox() {
    wipe();
    give_back_secret_block(value_);
  }

  [[nodiscard]] T& operator*() { return *value_; }
  [[nodiscard]] const T& operator*() const { return *value_; }
  [[nodiscard]] T* operator->() { return value_; }
  [[nodiscard]] const T* operator->() const { return value_; }

  /// Sets every byte of the value to zero (OPENSSL_cleanse, which no optimiser leaves out).
  void wipe() { OPENSSL_cleanse(value_, sizeof(T)); }

 private:
  T* value_;
};

}  // namespace rr::base
