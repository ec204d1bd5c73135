#include "wallet/mnemonic.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/secret_page_witness.h"
#include "test_support/wallet_vectors.h"

namespace rr::wallet {
namespace {

TEST(CheckPhrase, ReportsTheFirstFailureOnly) {
  const struct {
    std::string phrase;
    PhraseErrorKind failure;
    size_t number;
    std::string word;
  } cases[] = {
      {"", PhraseErrorKind::word_count, 0, ""},
      {" \u00a0\u3000\n", PhraseErrorKind::word_count, 0, ""},
      {"abandon", PhraseErrorKind::word_count, 1, ""},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       PhraseErrorKind::word_count, 11, ""},
      // 13 words are rejected for their count before any word is looked up
      {"x y z abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       PhraseErrorKind::word_count, 13, ""},
      {"Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       PhraseErrorKind::unknown_word, 1, "Abandon"},
      {"abandon abandon aban abandon abandon abandon abandon abandon abandon abandon abandon abOut",
       PhraseErrorKind::unknown_word, 3, "aban"},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon \xff\xfe",
       PhraseErrorKind::unknown_word, 12, "\xff\xfe"},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
       PhraseErrorKind::checksum, 0, ""},
      // "about" with its last checksum bit flipped
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon able",
       PhraseErrorKind::checksum, 0, ""},
      {"zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo",
       PhraseErrorKind::checksum, 0, ""},
  };
  for (const auto& c : cases) {
    auto result = check_phrase(c.phrase);
    const PhraseError* error = std::get_if<PhraseError>(&result);
    ASSERT_NE(error, nullptr) << c.phrase;
    EXPECT_EQ(error->kind, c.failure) << c.phrase;
    EXPECT_EQ(error->number, c.number) << c.phrase;
    EXPECT_EQ(error->word, c.word) << c.phrase;
  }
}

// Every length, and phrases wrong in one checksum bit alone: the last one (the lowest
// bit of the last word) or the first one (n/3 bits up from it). A check that compares
// one bit fewer at either end lets one of them through.
TEST(CheckPhrase, RefusesAPhraseWrongOnlyInItsFirstOrLastChecksumBit) {
  for (size_t entropy_size : {16u, 20u, 24u, 28u, 32u}) {
    for (unsigned seed : {0x00u, 0x5au, 0xffu}) {
      std::vector<uint8_t> entropy(entropy_size);
      for (size_t i = 0; i < entropy.size(); ++i) entropy[i] = static_cast<uint8_t>((seed * (i + 1)) ^ i);
      const base::SecretText phrase = encode_phrase(entropy);
      auto checked = check_phrase(phrase.view());
      ASSERT_TRUE(std::holds_alternative<WordPositions>(checked)) << phrase.view();
      const WordPositions& positions = std::get<WordPositions>(checked);
      const size_t checksum_size = positions.count / 3;
      ASSERT_EQ(checksum_size, entropy_size / 4);
      for (size_t bit : {size_t{0}, checksum_size - 1}) {
        WordPositions wrong = positions;
        wrong.values()[wrong.count - 1] = static_cast<uint16_t>(wrong.values()[wrong.count - 1] ^ (1u << bit));
        const base::SecretText wrong_phrase = joined_words(wrong);
        auto result = check_phrase(wrong_phrase.view());
        const PhraseError* error = std::get_if<PhraseError>(&result);
        ASSERT_NE(error, nullptr) << wrong_phrase.view();
        EXPECT_EQ(error->kind, PhraseErrorKind::checksum) << wrong_phrase.view();
      }
    }
  }
}

TEST(CheckPhrase, HugeInputGetsTheCountFailure) {
  std::string spaced;
  for (int i = 0; i < 1 << 19; ++i) spaced += "x ";  // a megabyte of one-letter words
  auto result = check_phrase(spaced);
  ASSERT_TRUE(std::holds_alternative<PhraseError>(result));
  EXPECT_EQ(std::get<PhraseError>(result).number, size_t{1} << 19);

  auto single = check_phrase(std::string(1 << 20, '\0'));
  ASSERT_TRUE(std::holds_alternative<PhraseError>(single));
  EXPECT_EQ(std::get<PhraseError>(single).number, 1u);
}

// The BIP-39 reference vectors, entropy and phrase (testdata/README.md).
TEST(Bip39Vectors, EntropyEncodesToThePhraseAndThePhrasePassesItsChecks) {
  auto rows = test_support::read_table("bip39-entropy-phrases.tsv");
  ASSERT_EQ(rows.size(), 24u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(encode_phrase(test_support::bytes_from_hex(row[0])).view(), row[1]);
    auto checked = check_phrase(row[1]);
    ASSERT_TRUE(std::holds_alternative<WordPositions>(checked)) << row[1];
    EXPECT_EQ(joined_words(std::get<WordPositions>(checked)).view(), row[1]);
  }
}

TEST(CheckPhrase, SpacingDoesNotReachTheJoinedWords) {
  auto checked = check_phrase(
      "\u3000legal winner\tthank year wave sausage worth useful legal\u00a0winner\n"
      "thank   yellow \r\n");
  ASSERT_TRUE(std::holds_alternative<WordPositions>(checked));
  EXPECT_EQ(joined_words(std::get<WordPositions>(checked)).view(),
            "legal winner thank year wave sausage worth useful legal winner thank yellow");
}

// The positions lie on secret pages; where they lay, nothing but zeros is left when
// they go: the destructor's wipe is one that no optimiser drops, though the block is
// handed back right after it.
TEST(WordPositions, LeaveOnlyZerosWhereTheyLay) {
  const test_support::SecretPageWitness witness;
  constexpr size_t kSize = sizeof(uint16_t) * kMaxPhraseWords;
  const void* values = nullptr;
  {
    WordPositions positions;
    positions.values().fill(0x07FF);  // the last word of the list: both bytes of each value set
    positions.count = positions.values().size();
    values = positions.values().data();
    ASSERT_EQ(witness.bytes_left(values, kSize), kSize);
  }
  EXPECT_EQ(witness.bytes_left(values, kSize), 0u);
}

}  // namespace
}  // namespace rr::wallet
