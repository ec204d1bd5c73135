/*
 * Feeds hand-made header lists to the header readers and compares the results as text. The helper
 * outcome turns either side of a result into a string, with failures marked by "error: ", so one
 * table column can hold both values and failures. The cases sit mostly at the edges: absent and
 * empty headers, names that would leave their folder, numbers just past the range.
 */
#include "model/file_metadata.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace rr::model {
namespace {

using net::HeaderFields;
using net::ReplyHead;

// The status is only a filler: the functions tested here read nothing but the headers.
ReplyHead reply(HeaderFields headers, long status = 206) { return ReplyHead{status, std::move(headers)}; }

std::string text_of(const HubError& error) { return hub_error_text(error); }

template <typename T>
std::string outcome(const std::variant<T, HubError>& result) {
  if (auto* error = std::get_if<HubError>(&result)) return "error: " + text_of(*error);
  // Has to be `if constexpr`: a plain `if` would compile both branches, and std::to_string does
  // not take a string.
  if constexpr (std::is_same_v<T, std::string>)
    return std::get<T>(result);
  else
    return std::to_string(std::get<T>(result));
}

TEST(EntityTag, LinkedTagFirstThenTagNormalisedAndChecked) {
  // The header names vary in case because lookup must ignore it. A bad linked tag is refused, with
  // no falling back to a good "etag". The value with a NUL is built with its length, 5, since a
  // bare literal would end at the NUL.
  const std::vector<std::pair<HeaderFields, std::string>> cases = {
      {{{"ETag", "\"abc\""}}, "abc"},
      {{{"etag", "W/\"abc\""}}, "abc"},
      {{{"etag", "\"a\"b\"c\""}}, "abc"},
      {{{"etag", "\"pointer\""}, {"X-Linked-Etag", "\"big\""}}, "big"},
      {{{"x-linked-etag", "\"W/x\""}}, "error: Header etag is invalid"},
      {{}, "error: Header etag is missing"},
      {{{"x-repo-commit", "c"}}, "error: Header etag is missing"},
      {{{"etag", "\"\""}}, "error: Header etag is invalid"},
      {{{"etag", ""}}, "error: Header etag is invalid"},
      {{{"etag", "W/\"\""}}, "error: Header etag is invalid"},
      {{{"etag", "\".\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"..\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"../../x\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"../../../../escape\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"pointer\""}, {"x-linked-etag", "\"sub/escape\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"a/b\""}}, "error: Header etag is invalid"},
      {{{"etag", std::string("\"a\0b\"", 5)}}, "error: Header etag is invalid"},
      {{{"etag", "\"x.part\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"x.lock\""}}, "error: Header etag is invalid"},
      {{{"etag", "\"x.y\""}}, "x.y"},
  };
  for (const auto& [headers, expected] : cases) EXPECT_EQ(outcome(entity_tag_of(reply(headers))), expected);
}

TEST(Commit, UsedAsReceivedWhenItCanNameAFolder) {
  // Unlike the entity tag, the commit is not normalised, so what is accepted comes back unchanged.
  // The length 2 keeps the trailing NUL in the last value.
  const std::vector<std::pair<HeaderFields, std::string>> cases = {
      {{{"X-Repo-Commit", "0123abcd"}}, "0123abcd"},
      {{}, "error: Header x-repo-commit is missing"},
      {{{"x-repo-commit", ""}}, "error: Header x-repo-commit is invalid"},
      {{{"x-repo-commit", "."}}, "error: Header x-repo-commit is invalid"},
      {{{"x-repo-commit", ".."}}, "error: Header x-repo-commit is invalid"},
      {{{"x-repo-commit", "../../../etc"}}, "error: Header x-repo-commit is invalid"},
      {{{"x-repo-commit", std::string("a\0", 2)}}, "error: Header x-repo-commit is invalid"},
  };
  for (const auto& [headers, expected] : cases) EXPECT_EQ(outcome(commit_of(reply(headers))), expected);
}

TEST(Size, NumberAfterTheLastSlashOfContentRange) {
  // 18446744073709551615 is 2^64 - 1, the largest size that fits; one more must fail rather than
  // wrap to 0. A sign or a trailing space is refused too, while "77" passes because a value
  // without a slash is parsed whole.
  const std::vector<std::pair<HeaderFields, std::string>> cases = {
      {{{"Content-Range", "bytes 0-0/1234"}}, "1234"},
      {{{"content-range", "bytes 0-0/0"}}, "0"},
      {{{"Content-Range", "bytes 0-0/18446744073709551615"}}, "18446744073709551615"},
      {{{"Content-Range", "bytes 0-0/18446744073709551616"}}, "error: Cannot parse int"},
      {{{"Content-Range", "bytes 0-0/*"}}, "error: Cannot parse int"},
      {{{"Content-Range", "bytes 0-0/"}}, "error: Cannot parse int"},
      {{{"Content-Range", "bytes 0-0/-1"}}, "error: Cannot parse int"},
      {{{"Content-Range", "bytes 0-0/12 "}}, "error: Cannot parse int"},
      {{{"Content-Range", "77"}}, "77"},
      {{}, "error: Header Content-Range is missing"},
  };
  for (const auto& [headers, expected] : cases) EXPECT_EQ(outcome(size_of(reply(headers))), expected);
}

TEST(ContentRangeStart, OnlyFromTheBytesForm) {
  EXPECT_EQ(content_range_start(reply({{"Content-Range", "bytes 100-199/200"}})), 100u);
  // The unknown size after the slash does not matter, as parsing stops at the "-".
  EXPECT_EQ(content_range_start(reply({{"Content-Range", "bytes 0-0/*"}})), 0u);
  EXPECT_EQ(content_range_start(reply({{"Content-Range", "bytes */200"}})), std::nullopt);
  EXPECT_EQ(content_range_start(reply({{"Content-Range", "items 1-2/3"}})), std::nullopt);
  EXPECT_EQ(content_range_start(reply({})), std::nullopt);
}

TEST(Sha256Tag, SixtyFourHexDigits) {
  EXPECT_TRUE(is_sha256_tag(std::string(64, 'a')));
  // Upper-case digits count as well.
  EXPECT_TRUE(is_sha256_tag("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  // One digit short and one too many, either side of the exact length.
  EXPECT_FALSE(is_sha256_tag(std::string(63, 'a')));
  EXPECT_FALSE(is_sha256_tag(std::string(65, 'a')));
  // The right length with one character that is not a hexadecimal digit, so the length alone
  // cannot pass.
  EXPECT_FALSE(is_sha256_tag(std::string(63, 'a') + "g"));
  EXPECT_FALSE(is_sha256_tag("0123456789abcdef0123456789abcdef01234567"));  // a 40-digit git object id
}

}  // namespace
}  // namespace rr::model
