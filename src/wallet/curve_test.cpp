/*
 * Tests the rule that a private key is a number from 1 to n-1, first at compile time, then on
 * values at both edges of the range. Keys are made from bytes or as sums, and hex_of turns each
 * outcome into text or nothing, so one comparison covers both whether a key exists and which one
 * it is. The remaining tests look at the memory a destroyed key leaves and at the public key of
 * the number 1.
 */
#include "wallet/curve.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/text.h"
#include "test_support/object_storage.h"
#include "test_support/wallet_vectors.h"

namespace rr::wallet {
namespace {

// A key is made only by the checked factory: from no bytes, no secret holder, nothing.
static_assert(!std::is_default_constructible_v<PrivateKey>);
static_assert(!std::is_constructible_v<PrivateKey, SecretBytes<32>>);
// Raw bytes must go through from_bytes, which can refuse them; a constructor would have no empty
// result to return.
static_assert(!std::is_constructible_v<PrivateKey, std::array<uint8_t, 32>>);

constexpr std::string_view kOne = "0000000000000000000000000000000000000000000000000000000000000001";
constexpr std::string_view kTwo = "0000000000000000000000000000000000000000000000000000000000000002";
// The two order constants differ only in the last digit, 0 against 1, and mark the largest valid
// key and the first invalid number above it.
constexpr std::string_view kOrderLessOne = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
constexpr std::string_view kOrder = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

std::array<uint8_t, 32> bytes_of(std::string_view hex) {
  std::vector<uint8_t> bytes = test_support::bytes_from_hex(hex);
  std::array<uint8_t, 32> array{};
  EXPECT_EQ(bytes.size(), array.size()) << hex;
  // A wrong length is reported above but does not stop the helper, so the copy is limited to what
  // both sides hold, and the rest stays zero.
  std::copy_n(bytes.begin(), std::min(bytes.size(), array.size()), array.begin());
  return array;
}

std::optional<std::string> hex_of(const std::optional<PrivateKey>& key) {
  if (!key) return std::nullopt;
  std::string hex;
  base::append_hex(hex, key->bytes());
  return hex;
}

TEST(PrivateKey, OnlyKeysFromOneToBelowTheOrderCanBeMade) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000", false},
      {kOne, true},
      {kOrderLessOne, true},
      {kOrder, false},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", false},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
  };
  // A valid key must give back the same 32 bytes it was made from, so the input text serves as the
  // expected text.
  for (const auto& c : cases)
    EXPECT_EQ(hex_of(PrivateKey::from_bytes(bytes_of(c.bytes))),
              c.valid ? std::optional<std::string>(c.bytes) : std::nullopt)
        << c.bytes;
}

// With n the group order, 2 + (n-1) is n+1 and wraps to 1, while (n-1) + 1 is n and wraps to 0,
// which is no key. A tweak of 0 is allowed and leaves the key as it was. A tweak of n is refused
// although the wrapped sum would be 1.
TEST(PrivateKey, SumsThatLeaveTheRangeGiveNoKey) {
  const struct {
    std::string_view key, tweak;
    std::optional<std::string> sum;
  } cases[] = {
      {kOne, kOne, std::string(kTwo)},
      {kOne, "0000000000000000000000000000000000000000000000000000000000000000", std::string(kOne)},
      {kTwo, kOrderLessOne, std::string(kOne)},  // wraps around n
      {kOrderLessOne, kOne, std::nullopt},       // the sum is 0
      {kOne, kOrder, std::nullopt},              // the tweak is not below n
  };
  for (const auto& c : cases) {
    SecretBytes<32> tweak;
    tweak.bytes = bytes_of(c.tweak);
    EXPECT_EQ(hex_of(test_support::key_from_hex(c.key).plus(tweak)), c.sum) << c.key << " + " << c.tweak;
  }
}

// Where a key lay, nothing but zeros is left once it goes.
TEST(PrivateKey, LeavesOnlyZerosWhereItLay) {
  std::array<uint8_t, 32> bytes{};
  // No byte of the pattern is zero, so wiped bytes can be told from the key's own. Its first byte,
  // 0xA5, is below the 0xff that starts n, so from_bytes accepts it.
  bytes.fill(0xA5);
  const std::optional<PrivateKey> key = PrivateKey::from_bytes(bytes);
  ASSERT_TRUE(key.has_value());
  test_support::ObjectStorage<PrivateKey> storage;
  PrivateKey* copy = storage.make_copy(*key);
  ASSERT_EQ(storage.bytes_left(), sizeof(PrivateKey));
  // Calling the destructor by hand ends the copy while its storage stays in scope to be looked at.
  copy->~PrivateKey();
  EXPECT_EQ(storage.bytes_left(), 0u);
}

// One times the generator is the generator itself, so both encodings can be compared with the
// curve's constants. The compressed form starts with 02 because Y, ending in b8, is even; the same
// X follows it there and opens the coordinates, which carry no tag.
TEST(PublicKey, OfKeyOneIsTheGenerator) {
  const PrivateKey one = test_support::key_from_hex(kOne);
  std::string compressed;
  base::append_hex(compressed, compressed_public_key(one));
  EXPECT_EQ(compressed, "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  std::string coordinates;
  base::append_hex(coordinates, public_key_coordinates(one));
  EXPECT_EQ(coordinates,
            "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
}

}  // namespace
}  // namespace rr::wallet
