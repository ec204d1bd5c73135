#include "wallet/secret.h"

#include <gtest/gtest.h>

#include "test_support/secret_page_witness.h"

namespace rr::wallet {
namespace {

using Secret = SecretBytes<32>;

// The bytes lie on secret pages, a copy's in a block of its own. Where they lay,
// nothing but zeros is left once they are wiped on purpose or go: the destructor's
// wipe is one that no optimiser drops, though the block is handed back right after it.
TEST(SecretBytes, LeavesOnlyZerosWhereItLay) {
  const test_support::SecretPageWitness witness;
  const uint8_t* lay = nullptr;
  const uint8_t* copy_lay = nullptr;
  {
    Secret secret;
    secret.bytes().fill(0xA5);
    lay = secret.bytes().data();
    ASSERT_EQ(witness.bytes_left(lay, 32), 32u);
    secret.wipe();
    EXPECT_EQ(witness.bytes_left(lay, 32), 0u);

    secret.bytes().fill(0xA5);
    const Secret copy = secret;
    copy_lay = copy.bytes().data();
    EXPECT_NE(copy_lay, lay);
    EXPECT_EQ(copy, secret);
    ASSERT_EQ(witness.bytes_left(copy_lay, 32), 32u);
  }
  EXPECT_EQ(witness.bytes_left(lay, 32), 0u);
  EXPECT_EQ(witness.bytes_left(copy_lay, 32), 0u);
}

}  // namespace
}  // namespace rr::wallet
