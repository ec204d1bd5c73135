/*
 * Runs phrases through the whole way from text to account key and compares the outcome with fixed
 * values. The accepted phrases must give a known key, read back through key_text, and in the first
 * test the matching address too. A refused phrase must come back as the error alternative of the
 * same variant. The last test leaves phrases aside and checks key_text alone on a byte pattern.
 */
#include "wallet/account_key.h"

#include <array>

#include <gtest/gtest.h>

#include "wallet/address.h"

namespace rr::wallet {
namespace {

constexpr std::string_view kTestJunk = "test test test test test test test test test test test junk";
constexpr std::string_view kAbandonAbout =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

TEST(AccountKey, KnownPhrasesGiveTheirKeysAndAddresses) {
  const struct {
    std::string_view phrase;
    std::string_view key;
    std::string_view address;
  } cases[] = {
      {kTestJunk, "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80",
       "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
      {kAbandonAbout, "0x1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727",
       "0x9858EfFD232B4033E47d90003D41EC34EcaEda94"},
  };
  for (const auto& c : cases) {
    auto result = account_key_of_phrase(c.phrase);
    // The assertion leaves the test on a refused phrase; std::get would otherwise throw on the
    // wrong alternative.
    ASSERT_TRUE(std::holds_alternative<PrivateKey>(result)) << c.phrase;
    const PrivateKey& key = std::get<PrivateKey>(result);
    EXPECT_EQ(key_text(key).view(), c.key);
    EXPECT_EQ(address_text(address_of_key(key)), c.address);
  }
}

// Between them the variants put white space before, between and after the words, some of it in
// multi-byte characters. A double space and "\r\n" must count as one separator, or an empty word
// would appear.
TEST(AccountKey, WhiteSpaceVariantsGiveTheSameKey) {
  const std::string_view variants[] = {
      " test test test test test test test test test test test junk",
      "test test test test test test test test test test test junk\n",
      "test\ttest  test\u00a0test\ntest\r\ntest\u3000test\u2028test\u0085test\u205ftest\u1680test\u202fjunk",
      "\v\ftest test test test test test test test test test test junk \u2000\u200a",
  };
  for (std::string_view variant : variants) {
    auto result = account_key_of_phrase(variant);
    ASSERT_TRUE(std::holds_alternative<PrivateKey>(result)) << variant;
    EXPECT_EQ(key_text(std::get<PrivateKey>(result)).view(),
              "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
  }
}

// The count of twelve is right and "test" is a listed word, as the phrases above show, so the
// checksum is the one check left to fail.
TEST(AccountKey, PassesOnThePhraseFailure) {
  auto result = account_key_of_phrase("test test test test test test test test test test test test");
  ASSERT_TRUE(std::holds_alternative<PhraseError>(result));
  EXPECT_EQ(std::get<PhraseError>(result).kind, PhraseErrorKind::checksum);
}

TEST(KeyText, IsLowerCaseHexadecimalHighNibbleFirst) {
  std::array<uint8_t, 32> bytes;
  // The bytes run 10, 27, 44, that is 0x0a, 0x1b, 0x2c, and wrap at i = 15, where 265 becomes
  // 0x09. The two digits of a byte always differ, so swapped nibbles would show. The first byte,
  // 0x0a, keeps the number below the group order, so value() has a key to give.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 17 + 10);
  EXPECT_EQ(key_text(PrivateKey::from_bytes(bytes).value()).view(),
            "0x0a1b2c3d4e5f708192a3b4c5d6e7f8091a2b3c4d5e6f8091a2b3c4d5e6f70819");
}

}  // namespace
}  // namespace rr::wallet
