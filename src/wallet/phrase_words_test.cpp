#include "wallet/phrase_words.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/secret_page_witness.h"

namespace rr::wallet {
namespace {

using Words = std::vector<std::string_view>;

// The words that split_words keeps, when it keeps them all.
Words all_words(const PhraseWords& words) {
  EXPECT_LE(words.count, kMaxPhraseWords);
  return Words(words.kept().begin(), words.kept().end());
}

// Every White_Space character of Unicode, in UTF-8.
const std::string_view kAllWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

TEST(SplitWords, EveryWhiteSpaceCharacterSeparates) {
  for (std::string_view space : kAllWhiteSpace) {
    std::string text = std::string(space) + "a" + std::string(space) + std::string(space) + "b" + std::string(space);
    EXPECT_EQ(all_words(split_words(text)), (Words{"a", "b"})) << testing::PrintToString(space);
  }
}

TEST(SplitWords, KeepsEverythingElseInsideWords) {
  using namespace std::literals;
  const struct {
    std::string text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"one", {"one"}},
      {"  one  two\tthree\r\n", {"one", "two", "three"}},
      {"a\u200bb", {"a\u200bb"}},            // zero width space: not White_Space
      {"a\u180eb c", {"a\u180eb", "c"}},     // Mongolian vowel separator: no longer White_Space
      {"a\ufeffb", {"a\ufeffb"}},            // byte order mark
      {"a\0b c"s, {"a\0b"sv, "c"}},          // NUL is a byte of the word
      {"\xff\xfe x", {"\xff\xfe", "x"}},     // not UTF-8 at all
      {"\xe2\xe2\x80\x80x", {"\xe2", "x"}},  // a stray lead byte, then U+2000
      {"a\xc2\xc2\xa0"
       "b",
       {"a\xc2", "b"}},                                // a stray lead byte, then U+00A0
      {"a\xe2\x80", {"a\xe2\x80"}},                    // U+2000 cut short
      {"a\xc2", {"a\xc2"}},                            // U+00A0 cut short
      {"\xe2\x80\x8b\xe2\x80\x8a", {"\xe2\x80\x8b"}},  // U+200B then U+200A
  };
  for (const auto& c : cases) EXPECT_EQ(all_words(split_words(c.text)), c.words) << testing::PrintToString(c.text);
}

TEST(SplitWords, CountsEveryWordAndKeepsTheFirst24) {
  std::string text;
  for (int i = 0; i < 30; ++i) text.append("w").append(std::to_string(i)).append(" ");
  PhraseWords words = split_words(text);
  EXPECT_EQ(words.count, 30u);
  ASSERT_EQ(words.kept().size(), kMaxPhraseWords);
  EXPECT_EQ(words.kept().front(), "w0");
  EXPECT_EQ(words.kept().back(), "w23");
}

// The views lie on secret pages; where they lay, nothing but zeros is left when the
// words go: the destructor's wipe is one that no optimiser drops, though the block is
// handed back right after it.
TEST(PhraseWords, LeaveOnlyZerosWhereTheirViewsLay) {
  std::string phrase;
  for (size_t i = 0; i < kMaxPhraseWords; ++i) phrase.append("word ");
  const test_support::SecretPageWitness witness;
  constexpr size_t kSize = sizeof(std::string_view) * kMaxPhraseWords;
  const void* views = nullptr;
  {
    const PhraseWords words = split_words(phrase);
    ASSERT_EQ(words.kept().size(), kMaxPhraseWords);
    views = words.first().data();
    ASSERT_GE(witness.bytes_left(views, kSize), 2 * kMaxPhraseWords);  // a pointer and a length each
  }
  EXPECT_EQ(witness.bytes_left(views, kSize), 0u);
}

}  // namespace
}  // namespace rr::wallet
