/*
 * Checks which file names expand into shard names, how those names are padded, and where the
 * 32-bit limit on the count lies. The table cases go through a helper that builds the whole list,
 * which suits small counts; the tests with large counts index single names instead.
 */
#include "model/shard_names.h"

#include <vector>

#include <gtest/gtest.h>

namespace rr::model {
namespace {

std::vector<std::string> all_names(std::string_view file_name) {
  auto result = shard_file_names(file_name);
  EXPECT_TRUE(std::holds_alternative<ShardFileNames>(result)) << file_name;
  std::vector<std::string> names;
  // With get_if, a name refused for its count yields an empty list after the failed expectation
  // above, where std::get would throw.
  if (auto* shards = std::get_if<ShardFileNames>(&result))
    for (uint32_t i = 0; i < shards->size(); ++i) names.push_back((*shards)[i]);
  return names;
}

struct ShardCase {
  std::string file_name;
  std::vector<std::string> names;
};

TEST(ShardFileNames, MatchesLikeTheGreedyPattern) {
  // The index of the input is matched but not used: "model-2-of-3.gguf" gives shards 1 to 3, and
  // "x.gguf-7-of-0002.gguf" matches though 7 is above the count. As the first group is greedy,
  // "a-1-of-2-00001-of-00002.gguf" has the base "a-1-of-2".
  const std::vector<ShardCase> cases = {
      {"model-00001-of-00003.gguf",
       {"model-00001-of-00003.gguf", "model-00002-of-00003.gguf", "model-00003-of-00003.gguf"}},
      {"model-2-of-3.gguf", {"model-00001-of-00003.gguf", "model-00002-of-00003.gguf", "model-00003-of-00003.gguf"}},
      {"model-00002-of-00003.gguf",
       {"model-00001-of-00003.gguf", "model-00002-of-00003.gguf", "model-00003-of-00003.gguf"}},
      {"model-00001-of-00001.gguf", {"model-00001-of-00001.gguf"}},
      {"model-1-of-1.gguf", {"model-00001-of-00001.gguf"}},
      {"model-00001-of-00000.gguf", {}},
      {"a-1-of-2-00001-of-00002.gguf", {"a-1-of-2-00001-of-00002.gguf", "a-1-of-2-00002-of-00002.gguf"}},
      {"-1-of-2.gguf", {"-00001-of-00002.gguf", "-00002-of-00002.gguf"}},
      {"x.gguf-7-of-0002.gguf", {"x.gguf-00001-of-00002.gguf", "x.gguf-00002-of-00002.gguf"}},
      {"m-000000000000000000002-of-0000000000000000000002.gguf", {"m-00001-of-00002.gguf", "m-00002-of-00002.gguf"}},
      {"model.GGUF", {}},
      {"model-1-of-2.gguf.bak", {}},
      {"model-of-2.gguf", {}},
      {"1-of-2.gguf", {}},
      {"model--of-2.gguf", {}},
      {"model-1-of-.gguf", {}},
      {"model-1-of-2.GGUF", {}},
      {"model-1x-of-2.gguf", {}},
      {"line\nfeed-1-of-2.gguf", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_names(c.file_name), c.names) << c.file_name;
}

TEST(ShardFileNames, PaddingIsAMinimumWidth) {
  auto result = shard_file_names("m-1-of-123456.gguf");
  const auto& names = std::get<ShardFileNames>(result);
  ASSERT_EQ(names.size(), 123456u);
  EXPECT_EQ(names[0], "m-00001-of-123456.gguf");
  // Positions start at 0 and shard numbers at 1, so position 99999 is the first whose number has
  // six digits.
  EXPECT_EQ(names[99999], "m-100000-of-123456.gguf");
  EXPECT_EQ(names[123455], "m-123456-of-123456.gguf");
}

TEST(ShardFileNames, LargestCountStillFitsBecauseNamesAreMadeOnDemand) {
  // 4294967295 is 2^32 - 1, the largest uint32_t. The last position is one less, so position + 1
  // still fits in 32 bits.
  auto result = shard_file_names("m-1-of-4294967295.gguf");
  const auto& names = std::get<ShardFileNames>(result);
  ASSERT_EQ(names.size(), 4294967295u);
  EXPECT_EQ(names[4294967294u], "m-4294967295-of-4294967295.gguf");
}

TEST(ShardFileNames, CountsBeyond32BitsAreRefused) {
  // The first count is 2^32, one more than fits; the second would overflow 64 bits too, so parsing
  // into a wider integer alone would not catch it.
  for (const char* name : {"m-1-of-4294967296.gguf", "m-1-of-99999999999999999999999999.gguf"})
    EXPECT_TRUE(std::holds_alternative<ShardCountTooLarge>(shard_file_names(name))) << name;
}

}  // namespace
}  // namespace rr::model
