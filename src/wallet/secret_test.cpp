#include "wallet/secret.h"

#include <gtest/gtest.h>

#include "test_support/object_storage.h"

namespace rr::wallet {
namespace {

using Secret = SecretBytes<32>;

void fill(Secret& secret) { secret.bytes.fill(0xA5); }

// Where a secret lay, nothing but zeros is left once it is wiped on purpose or goes:
// the destructor's wipe is one that no optimiser drops, though the object's life ends
// right after it.
TEST(SecretBytes, LeavesOnlyZerosWhereItLay) {
  test_support::ObjectStorage<Secret> storage;
  Secret* wiped = storage.make(fill);
  ASSERT_EQ(storage.bytes_left(), sizeof(Secret));
  wiped->wipe();
  EXPECT_EQ(storage.bytes_left(), 0u);
  wiped->~Secret();

  Secret* gone = storage.make(fill);
  ASSERT_EQ(storage.bytes_left(), sizeof(Secret));
  gone->~Secret();
  EXPECT_EQ(storage.bytes_left(), 0u);
}

}  // namespace
}  // namespace rr::wallet
