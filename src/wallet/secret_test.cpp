#include "wallet/secret.h"

#include <cstddef>
#include <new>

#include <gtest/gtest.h>

namespace rr::wallet {
namespace {

using Secret = SecretBytes<32>;

// How many bytes of `storage` are not zero, read one by one as the compiler must
// (volatile), whatever it knows of what lay there.
size_t bytes_left(const unsigned char* storage, size_t size) {
  const volatile unsigned char* bytes = storage;
  size_t left = 0;
  for (size_t i = 0; i < size; ++i) left += bytes[i] != 0 ? 1 : 0;
  return left;
}

// A secret made in storage of the test's own and filled there; the compiler must
// store every byte, as if something read them.
Secret* filled_in(unsigned char* storage) {
  auto* secret = new (storage) Secret;
  secret->bytes.fill(0xA5);
  asm volatile("" : : "r"(secret) : "memory");
  return secret;
}

// Where a secret lay, nothing but zeros is left once it is wiped on purpose or goes:
// the destructor's wipe is one that no optimiser drops, though the object's life ends
// right after it.
TEST(SecretBytes, LeavesOnlyZerosWhereItLay) {
  alignas(Secret) unsigned char storage[sizeof(Secret)];
  Secret* wiped = filled_in(storage);
  wiped->wipe();
  EXPECT_EQ(bytes_left(storage, sizeof storage), 0u);
  wiped->~Secret();

  Secret* gone = filled_in(storage);
  gone->~Secret();
  EXPECT_EQ(bytes_left(storage, sizeof storage), 0u);
}

}  // namespace
}  // namespace rr::wallet
