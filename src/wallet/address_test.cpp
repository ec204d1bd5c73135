/*
 * Checks addresses in two halves: the mixed-case text against a table of published examples, and
 * the derivation from a key against known addresses at both ends of the key range. The second half
 * goes through address_text as well, so a fault there can fail both tests.
 */
#include "wallet/address.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/wallet_vectors.h"

namespace rr::wallet {
namespace {

Address address_from_hex(std::string_view hex) {
  std::vector<uint8_t> bytes = test_support::bytes_from_hex(hex);
  Address address{};
  EXPECT_EQ(bytes.size(), address.size());
  // EXPECT_EQ does not stop the helper, so the smaller size keeps the copy in bounds; bytes that
  // are missing stay zero.
  std::copy_n(bytes.begin(), std::min(bytes.size(), address.size()), address.begin());
  return address;
}

// The examples of EIP-55 (testdata/README.md): lower-cased, they get their case back.
TEST(AddressText, FollowsTheEip55Examples) {
  size_t count = 0;
  for (const auto& row : test_support::read_table("eip55-addresses.txt")) {
    ASSERT_EQ(row.size(), 1u);
    const std::string& line = row[0];
    ++count;
    std::string lower = line;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // substr(2) drops the "0x", which address_text puts back.
    EXPECT_EQ(address_text(address_from_hex(std::string_view(lower).substr(2))), line);
  }
  // Without this count an empty table would pass, as the loop would compare nothing.
  EXPECT_EQ(count, 8u);
}

TEST(AddressOfKey, IsTheTailOfTheKeccakDigestOfThePublicKey) {
  const struct {
    std::string_view key;
    std::string_view address;
  } cases[] = {
      // Computed with ethers 6.17.0 (new Wallet(key).address): the smallest and largest keys.
      {"0000000000000000000000000000000000000000000000000000000000000001",
       "0x7E5F4552091A69125d5DfCb7b8C2659029395Bdf"},
      {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
       "0x80C0dbf239224071c59dD8970ab9d542E3414aB2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_text(address_of_key(test_support::key_from_hex(c.key))), c.address);
  }
}

}  // namespace
}  // namespace rr::wallet
