#include "wallet/secret.h"

#include <gtest/gtest.h>

namespace rr::wallet {
namespace {

TEST(SecretBytes, WipeZeroesEveryByte) {
  SecretBytes<32> secret;
  secret.bytes.fill(0xA5);
  secret.wipe();
  EXPECT_EQ(secret.bytes, (std::array<uint8_t, 32>{}));
}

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
  SecretText source(std::string("a secret longer than a small-string buffer"));
  SecretText target(std::move(source));
  EXPECT_EQ(target.view(), "a secret longer than a small-string buffer");
  EXPECT_EQ(source.view(), "");  // NOLINT(bugprone-use-after-move): checking the moved-from state is the point
  SecretText assigned;
  assigned = std::move(target);
  EXPECT_EQ(assigned.view(), "a secret longer than a small-string buffer");
  EXPECT_EQ(target.view(), "");  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace rr::wallet
