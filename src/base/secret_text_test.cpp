#include "base/secret_text.h"

#include <gtest/gtest.h>

namespace rr::base {
namespace {

TEST(SecretText, GrowsKeepingItsTextAndEmptiesOnWipe) {
  SecretText text;
  std::string expected;
  for (int i = 0; i < 100; ++i) {  // grows past several capacities
    text.append("word ");
    expected += "word ";
  }
  EXPECT_EQ(text.view(), expected);
  text.wipe();
  EXPECT_EQ(text.view(), "");
}

TEST(SecretText, MovingLeavesNothingBehind) {
  SecretText source = SecretText::copy_of("a secret longer than a small-string buffer");
  SecretText target(std::move(source));
  EXPECT_EQ(target.view(), "a secret longer than a small-string buffer");
  EXPECT_EQ(source.view(), "");  // NOLINT(bugprone-use-after-move): checking the moved-from state is the point
  SecretText assigned;
  assigned = std::move(target);
  EXPECT_EQ(assigned.view(), "a secret longer than a small-string buffer");
  EXPECT_EQ(target.view(), "");  // NOLINT(bugprone-use-after-move)
}

TEST(SecretText, CopyOfHoldsTheSameText) {
  for (std::string_view text : {std::string_view(""), std::string_view("c0de"),
                                std::string_view("a secret longer than a small-string buffer")}) {
    EXPECT_EQ(SecretText::copy_of(text).view(), text);
  }
}

}  // namespace
}  // namespace rr::base
