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

}  // namespace
}  // namespace rr::wallet
