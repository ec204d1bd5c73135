/*
 * Tests the key tree from three sides: the types, the wiping of chain codes and the derivation
 * itself. For the derivation, each table row gives a seed and a path; path_indices turns the path
 * into numbers, and master_key followed by child_key walks it to the node whose three values are
 * compared. A last test derives from the largest possible parent key.
 */
#include "wallet/extended_key.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/secret_page_witness.h"
#include "test_support/wallet_vectors.h"

namespace rr::wallet {
namespace {

// A chain code is never taken for a key, nor a key for a chain code.
static_assert(!std::is_constructible_v<PrivateKey, ChainCode>);
static_assert(!std::is_constructible_v<ChainCode, PrivateKey>);
// The constructor wants a span of 32 bytes, so a secret holder cannot slip in without its bytes
// being asked for by name.
static_assert(!std::is_constructible_v<ChainCode, SecretBytes<32>>);

std::vector<uint8_t> as_vector(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// A chain code, a copy too, lies on secret pages; where it lay, nothing but zeros is
// left once it goes.
TEST(ChainCode, LeavesOnlyZerosWhereItLay) {
  std::array<uint8_t, 32> bytes{};
  bytes.fill(0x5A);
  const ChainCode code(bytes);
  const test_support::SecretPageWitness witness;
  const uint8_t* lay = nullptr;
  {
    // The inner scope ends the copy before the second look, while `code` lives on. The address is
    // kept in `lay` because the copy cannot be asked for it afterwards.
    const ChainCode copy = code;
    lay = copy.bytes().data();
    ASSERT_EQ(witness.bytes_left(lay, 32), 32u);
  }
  EXPECT_EQ(witness.bytes_left(lay, 32), 0u);
}

// "m/0'/1" -> {0 + kHardened, 1}
std::vector<uint32_t> path_indices(std::string_view path) {
  // For "m/0'/1" the first pass cuts "0'" and leaves "/1"; the second finds no further slash and
  // takes "1" as the last step. A bare "m" gives no indices and so stands for the master node.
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
    // substr would throw if given npos, so the last step sets an empty path instead, which ends
    // the loop.
    path = end == std::string_view::npos ? std::string_view() : path.substr(end);
  }
  return indices;
}

// BIP-32 test vectors 1 and 2 (testdata/README.md): every node along their paths.
TEST(Bip32Vectors, EveryNodeMatches) {
  auto rows = test_support::read_table("bip32-vectors.tsv");
  // A floor on the row count, so that an empty or shortened table cannot pass unnoticed.
  ASSERT_GE(rows.size(), 12u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    ASSERT_EQ(row.size(), 5u);
    std::optional<ExtendedKey> node = master_key(test_support::bytes_from_hex(row[0]));
    // Each row starts again from its own seed, so a wrong node in one row does not carry over into
    // the next.
    for (uint32_t index : path_indices(row[1])) {
      // Reading an empty optional is undefined, so the test stops here if a step gave no node.
      ASSERT_TRUE(node.has_value());
      node = child_key(*node, index);
    }
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(as_vector(node->chain_code.bytes()), test_support::bytes_from_hex(row[2]));
    EXPECT_EQ(as_vector(node->key.bytes()), test_support::bytes_from_hex(row[3]));
    EXPECT_EQ(as_vector(compressed_public_key(node->key)), test_support::bytes_from_hex(row[4]));
  }
}

// The two indices take the two branches of child_key: kHardened hashes the parent's private key, 0
// its compressed public key. Adding the hash's left half L to n-1 gives L-1 modulo n, so a child
// is missing only when L is 1 or not below n.
TEST(ChildKey, AValidParentKeyGivesChildrenOnBothKindsOfIndex) {
  const std::array<uint8_t, 32> sevens = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                          7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  // n - 1, the largest key
  const ExtendedKey parent{
      test_support::key_from_hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140"),
      ChainCode(sevens)};
  EXPECT_TRUE(child_key(parent, kHardened).has_value());
  EXPECT_TRUE(child_key(parent, 0).has_value());
}

}  // namespace
}  // namespace rr::wallet
