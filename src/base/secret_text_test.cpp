#include "base/secret_text.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "test_support/inspecting_allocator.h"

namespace rr::base {
namespace {

using test_support::block_counts;
using test_support::BlockCounts;

// Secret text whose blocks are looked at as they are handed back.
using InspectedText = BasicSecretText<test_support::InspectingAllocator<char>>;

constexpr std::string_view kSecret = "a secret longer than a small-string buffer";

class SecretTextMemory : public ::testing::Test {
 protected:
  void SetUp() override { block_counts() = {}; }
};

TEST(SecretText, GrowsKeepingItsTextAndEmptiesOnWipe) {
  SecretText text;
  std::string expected;
  for (int i = 0; i < 100; ++i) {  // grows past several capacities
    text.append("word ");
    expected += "word ";
  }
  EXPECT_EQ(text.view(), expected);
  EXPECT_STREQ(text.c_str(), expected.c_str());
  text.wipe();
  EXPECT_EQ(text.view(), "");
  EXPECT_STREQ(text.c_str(), "");
}

TEST(SecretText, CopyOfHoldsTheSameText) {
  for (std::string_view text : {std::string_view(""), std::string_view("c0de"), kSecret}) {
    EXPECT_EQ(SecretText::copy_of(text).view(), text);
    EXPECT_EQ(SecretText::copy_of(text).c_str(), std::string(text));
  }
}

// Growing moves the text to larger blocks: each one left is handed back wiped, and so
// is the last when the text goes.
TEST_F(SecretTextMemory, GrowingAndGoingLeaveNoByteInFreedMemory) {
  {
    InspectedText text;
    for (int i = 0; i < 100; ++i) text.append("word ");
    EXPECT_GT(block_counts().freed, 2u);  // it grew, and left blocks behind
    EXPECT_EQ(block_counts().freed_unwiped, 0u);
  }
  EXPECT_EQ(block_counts().freed, block_counts().allocated);
  EXPECT_EQ(block_counts().freed_unwiped, 0u);
}

// wipe() hands the block back at once, wiped, not only when the text goes.
TEST_F(SecretTextMemory, WipeHandsTheBlockBackWipedAtOnce) {
  InspectedText text = InspectedText::copy_of(kSecret);
  const BlockCounts before = block_counts();
  text.wipe();
  EXPECT_EQ(block_counts(), (BlockCounts{before.allocated, before.freed + 1, 0}));
  EXPECT_EQ(text.view(), "");
  text.append("again");
  EXPECT_EQ(text.view(), "again");
}

// Moving hands the one block over, never a copy, and leaves the source empty; the block
// that an assigned text held is handed back wiped.
TEST_F(SecretTextMemory, MovingHandsTheBlockOverAndLeavesNothingBehind) {
  InspectedText source = InspectedText::copy_of(kSecret);
  const char* block = source.view().data();
  const BlockCounts made = block_counts();
  InspectedText moved(std::move(source));
  EXPECT_EQ(moved.view().data(), block);
  EXPECT_EQ(moved.view(), kSecret);
  EXPECT_EQ(source.view(), "");  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(block_counts(), made);

  InspectedText assigned = InspectedText::copy_of("an older secret");
  const BlockCounts before = block_counts();
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view().data(), block);
  EXPECT_EQ(moved.view(), "");                                                      // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(block_counts(), (BlockCounts{before.allocated, before.freed + 1, 0}));  // the older secret's block
}

}  // namespace
}  // namespace rr::base
