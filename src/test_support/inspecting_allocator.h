#pragma once
// Tests only: an allocator that looks at each block as it is handed back, before it is
// freed, and counts the blocks that still held a byte other than zero. A test so sees
// what a container leaves in freed memory without reading freed memory.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>

namespace rr::test_support {

struct BlockCounts {
  size_t allocated = 0;
  size_t freed = 0;
  size_t freed_unwiped = 0;  // freed holding a byte other than zero

  friend bool operator==(const BlockCounts&, const BlockCounts&) = default;
  friend void PrintTo(const BlockCounts& counts, std::ostream* out) {
    *out << "{allocated " << counts.allocated << ", freed " << counts.freed << ", of them unwiped "
         << counts.freed_unwiped << "}";
  }
};

/// The counts of every InspectingAllocator of the process, which a test sets back to
/// zero before it starts.
inline BlockCounts& block_counts() {
  static BlockCounts counts;
  return counts;
}

template <typename T>
class InspectingAllocator {
 public:
  using value_type = T;

  InspectingAllocator() = default;
  template <typename U>
  InspectingAllocator(const InspectingAllocator<U>&) noexcept {}

  [[nodiscard]] T* allocate(size_t count) {
    ++block_counts().allocated;
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* block, size_t count) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    ++block_counts().freed;
    if (std::any_of(bytes, bytes + count * sizeof(T), [](unsigned char byte) { return byte != 0; }))
      ++block_counts().freed_unwiped;
    std::allocator<T>().deallocate(block, count);
  }

  friend bool operator==(const InspectingAllocator&, const InspectingAllocator&) { return true; }
};

}  // namespace rr::test_support
