#pragma once
// An allocator that overwrites each block with zeros before it hands the block back,
// so that a container of secret bytes leaves none of them in freed memory when it
// grows, is emptied or goes. Its blocks lie on secret pages unless a test puts another
// allocator beneath.

#include <cstddef>
#include <memory>
#include <type_traits>

#include <openssl/crypto.h>

#include "base/secret_pages.h"

namespace rr::base {

/// Allocates through `Underlying`; `deallocate` wipes the whole block
/// (OPENSSL_cleanse, which no optimiser leaves out) before it hands it back there.
/// `Underlying` is a parameter for the memory tests alone: the program keeps the
/// default, secret pages; wiping_allocator_test and secret_text_test put an
/// InspectingAllocator beneath, to see each block as it comes back.
template <typename T, typename Underlying = SecretPageAllocator<T>>
class WipingAllocator {
  using UnderlyingTraits = std::allocator_traits<Underlying>;

 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = typename UnderlyingTraits::is_always_equal;
  template <typename U>
  struct rebind {
    using other = WipingAllocator<U, typename UnderlyingTraits::template rebind_alloc<U>>;
  };

  WipingAllocator() = default;
  template <typename U, typename OtherUnderlying>
  WipingAllocator(const WipingAllocator<U, OtherUnderlying>& other) noexcept : underlying_(other.underlying()) {}

  [[nodiscard]] T* allocate(size_t count) { return UnderlyingTraits::allocate(underlying_, count); }
  void deallocate(T* block, size_t count) noexcept {
    OPENSSL_cleanse(block, count * sizeof(T));
    UnderlyingTraits::deallocate(underlying_, block, count);
  }

  [[nodiscard]] const Underlying& underlying() const { return underlying_; }
  friend bool operator==(const WipingAllocator& a, const WipingAllocator& b) { return a.underlying_ == b.underlying_; }

 private:
  Underlying underlying_;
};

}  // namespace rr::base
