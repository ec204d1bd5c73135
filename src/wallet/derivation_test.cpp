#include "wallet/derivation.h"

#include <gtest/gtest.h>

#include "wallet/test_support.h"

namespace rr::wallet {
namespace {

template <size_t N>
std::vector<uint8_t> as_vector(const std::array<uint8_t, N>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// "m/0'/1" -> {0 + kHardened, 1}
std::vector<uint32_t> path_indices(std::string_view path) {
  std::vector<uint32_t> indices;
  EXPECT_TRUE(path.starts_with("m")) << path;
  path.remove_prefix(1);
  while (!path.empty()) {
    EXPECT_EQ(path[0], '/');
    path.remove_prefix(1);
    size_t end = path.find('/');
    std::string_view step = path.substr(0, end);
    bool hardened = step.ends_with('\'');
    if (hardened) step.remove_suffix(1);
    indices.push_back(static_cast<uint32_t>(std::stoul(std::string(step))) + (hardened ? kHardened : 0));
    path = end == std::string_view::npos ? std::string_view() : path.substr(end);
  }
  return indices;
}

// BIP-32 test vectors 1 and 2 (testdata/README.md): every node along their paths.
TEST(Bip32Vectors, EveryNodeMatches) {
  auto rows = testdata::read_table("bip32-vectors.tsv");
  ASSERT_GE(rows.size(), 12u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    ASSERT_EQ(row.size(), 5u);
    std::optional<ExtendedKey> node = master_key(testdata::bytes_from_hex(row[0]));
    for (uint32_t index : path_indices(row[1])) {
      ASSERT_TRUE(node.has_value());
      node = child_key(*node, index);
    }
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(as_vector(node->chain_code.bytes), testdata::bytes_from_hex(row[2]));
    EXPECT_EQ(as_vector(node->key.bytes), testdata::bytes_from_hex(row[3]));
    EXPECT_EQ(as_vector(compressed_public_key(node->key).value()), testdata::bytes_from_hex(row[4]));
  }
}

TEST(Seed, IsTheBip39SeedWithAnEmptyPassphrase) {
  // Computed with ethers 6.17.0 (Mnemonic.computeSeed with no password).
  Seed seed = seed_of_words(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
  EXPECT_EQ(as_vector(seed.bytes),
            testdata::bytes_from_hex("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc1"
                                    "9a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4"));
}

TEST(ChildKey, AnInvalidParentKeyGivesNoChild) {
  ExtendedKey parent;  // key 0: not in 1..n-1
  parent.chain_code.bytes.fill(7);
  EXPECT_FALSE(child_key(parent, 0).has_value());
  EXPECT_FALSE(child_key(parent, kHardened).has_value());

  parent.key.bytes = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe,
                      0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
  EXPECT_FALSE(child_key(parent, kHardened).has_value()) << "the group order n itself";
  parent.key.bytes[31] = 0x40;  // n - 1
  EXPECT_TRUE(child_key(parent, kHardened).has_value());
}

}  // namespace
}  // namespace rr::wallet
