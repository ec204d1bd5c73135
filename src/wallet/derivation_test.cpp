/*
 * Compares the seed of one phrase with a value from another implementation, which fixes the salt,
 * the iteration count and the hash together.
 */
#include "wallet/derivation.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/wallet_vectors.h"

namespace rr::wallet {
namespace {

template <size_t N>
std::vector<uint8_t> as_vector(const std::array<uint8_t, N>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Seed, IsTheBip39SeedWithAnEmptyPassphrase) {
  // Computed with ethers 6.17.0 (Mnemonic.computeSeed with no password).
  Seed seed =
      seed_of_words("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
  // Comparing whole vectors checks the length of 64 bytes as well as their values.
  EXPECT_EQ(as_vector(seed.bytes()),
            test_support::bytes_from_hex("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc1"
                                         "9a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4"));
}

}  // namespace
}  // namespace rr::wallet
