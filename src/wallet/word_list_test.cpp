/*
 * Pins the compiled-in word list by its order, its alphabet and a hash of its text, then checks
 * that word_position matches whole words only.
 */
#include "wallet/word_list.h"

#include <string>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "base/text.h"

namespace rr::wallet {
namespace {

TEST(WordList, IsThePublishedListInAscendingOrder) {
  ASSERT_EQ(kWordList.size(), 2048u);
  std::string file;  // the list as its file holds it: one word per line
  for (size_t i = 0; i < kWordList.size(); ++i) {
    std::string_view word = kWordList[i];
    EXPECT_TRUE(word.size() >= 3 && word.size() <= 8) << word;
    EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << word;
    // Strictly less, so a duplicate fails as well as a misplaced word.
    if (i > 0) {
      EXPECT_LT(kWordList[i - 1], word);
    }
    file += word;
    file += '\n';
  }
  // The digest covers the line feed after the last word too.
  std::array<uint8_t, SHA256_DIGEST_LENGTH> digest;
  SHA256(reinterpret_cast<const uint8_t*>(file.data()), file.size(), digest.data());
  std::string hex;
  base::append_hex(hex, digest);
  EXPECT_EQ(hex, "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
}

TEST(WordList, FindsExactWordsOnly) {
  // "a" sorts before the first entry and "zz" after the last, so both ends of the search are
  // tried. The explicit length 4 keeps the NUL in the word, which a plain literal would drop.
  const struct {
    std::string_view word;
    std::optional<uint16_t> position;
  } cases[] = {
      {"abandon", 0},
      {"ability", 1},
      {"zoo", 2047},
      {"legal", 1019},
      {"Abandon", std::nullopt},
      {"aban", std::nullopt},
      {"abandons", std::nullopt},
      {"", std::nullopt},
      {std::string_view("zoo\0", 4), std::nullopt},
      {"zz", std::nullopt},
      {"a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(word_position(c.word), c.position) << c.word;
}

}  // namespace
}  // namespace rr::wallet
