/*
 * Checks jaro_similarity against worked values and for the same score in both directions.
 */
#include "cli/jaro.h"

#include <gtest/gtest.h>

namespace rr::cli {
namespace {

TEST(JaroSimilarity, MatchesKnownValues) {
  // The last case has three characters on each side, of which two match: (2/3 + 2/3 + 1) / 3 =
  // 0.777778. Counted in bytes, the lengths would be 5 and 4.
  const struct {
    std::string_view a, b;
    double expected;
  } cases[] = {
      {"", "", 1.0},
      {"", "a", 0.0},
      {"a", "a", 1.0},
      {"abc", "xyz", 0.0},
      {"MARTHA", "MARHTA", 0.944444},
      {"DIXON", "DICKSONX", 0.766667},
      {"JELLYFISH", "SMELLYFISH", 0.896296},
      {"hf-rep", "hf-repo", 0.952381},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9te", 0.777778},  // compared as characters, not bytes
  };
  for (const auto& c : cases) EXPECT_NEAR(jaro_similarity(c.a, c.b), c.expected, 1e-6) << c.a << " / " << c.b;
}

TEST(JaroSimilarity, IsSymmetric) {
  EXPECT_DOUBLE_EQ(jaro_similarity("drop-code", "drop-wallet"), jaro_similarity("drop-wallet", "drop-code"));
}

}  // namespace
}  // namespace rr::cli
