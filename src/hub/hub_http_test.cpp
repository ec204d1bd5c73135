/*
 * Checks header lookup on a hand-built ReplyHead: case is ignored, the first of two fields with
 * the same name wins, and "etag " with a trailing space matches nothing.
 */
#include "hub/hub_http.h"

#include <gtest/gtest.h>

namespace rr::hub {
namespace {

TEST(HubHttp, ReplyHeadLooksUpNamesIgnoringCase) {
  ReplyHead head{200, {{"ETag", "\"one\""}, {"x-repo-commit", "c1"}, {"etag", "\"two\""}}, "https://h/f"};
  EXPECT_EQ(head.header("etag"), "\"one\"");
  EXPECT_EQ(head.header("X-Repo-Commit"), "c1");
  EXPECT_EQ(head.header("x-linked-etag"), std::nullopt);
  EXPECT_EQ(head.header("etag "), std::nullopt);
  EXPECT_EQ(ReplyHead{}.header("etag"), std::nullopt);
}

}  // namespace
}  // namespace rr::hub
