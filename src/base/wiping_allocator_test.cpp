#include "base/wiping_allocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/inspecting_allocator.h"

namespace rr::base {
namespace {

using test_support::block_counts;
using test_support::BlockCounts;
using test_support::InspectingAllocator;

// Grows a vector of secret bytes through several blocks and lets it go; returns what
// the underlying allocator saw.
template <typename Allocator>
BlockCounts grown_and_gone() {
  block_counts() = {};
  {
    std::vector<char, Allocator> secret;
    for (int i = 0; i < 1000; ++i) secret.push_back('s');
  }
  return block_counts();
}

// Every block comes back to the underlying allocator holding nothing but zeros: those
// that a growing vector leaves, and its last one.
TEST(WipingAllocator, HandsEveryBlockBackWiped) {
  const BlockCounts plain = grown_and_gone<InspectingAllocator<char>>();
  EXPECT_GT(plain.freed, 2u);
  EXPECT_EQ(plain.freed_unwiped, plain.freed);  // what the inspection sees without wiping

  const BlockCounts wiped = grown_and_gone<WipingAllocator<char, InspectingAllocator<char>>>();
  EXPECT_EQ(wiped, (BlockCounts{plain.allocated, plain.freed, 0}));
}

TEST(WipingAllocator, WipesTheWholeBlockWhateverItHolds) {
  block_counts() = {};
  WipingAllocator<uint64_t, InspectingAllocator<uint64_t>> allocator;
  uint64_t* block = allocator.allocate(4);
  for (size_t i = 0; i < 4; ++i) block[i] = ~uint64_t{0} - i;
  allocator.deallocate(block, 4);
  EXPECT_EQ(block_counts(), (BlockCounts{1, 1, 0}));
}

}  // namespace
}  // namespace rr::base
