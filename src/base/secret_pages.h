#pragma once
// Memory for secrets apart from all other data: pages that hold nothing but secret
// blocks, locked in memory so that they never reach a swap device, and left out of
// core dumps.

#include <cstddef>
#include <cstdint>
#include <new>

namespace rr::base {

/// The alignment of every secret block.
inline constexpr size_t kSecretBlockAlignment = alignof(std::max_align_t);

/// A block of `size` bytes on secret pages, whatever it held before.
/// The pages are left out of core dumps.
/// They are locked in memory; where the memory-lock limit refuses, they go on unlocked.
/// Throws std::bad_alloc when no pages can be mapped.
[[nodiscard]] void* take_secret_block(size_t size);

/// Hands back a block of take_secret_block, which the caller has wiped.
/// Pages go back to the system, and so are unlocked, once no block on them is left.
void give_back_secret_block(void* block) noexcept;

/// A standard allocator whose blocks are secret blocks.
template <typename T>
class SecretPageAllocator {
  static_assert(alignof(T) <= kSecretBlockAlignment);

 public:
  using value_type = T;

  SecretPageAllocator() = default;
  template <typename U>
  SecretPageAllocator(const SecretPageAllocator<U>&) noexcept {}

  [[nodiscard]] T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(take_secret_block(count * sizeof(T)));
  }
  void deallocate(T* block, size_t) noexcept { give_back_secret_block(block); }

  friend bool operator==(const SecretPageAllocator&, const SecretPageAllocator&) { return true; }
};

}  // namespace rr::base
