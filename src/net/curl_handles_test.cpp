/*
 * Checks which HTTP statuses count as redirects to follow, with neighbours such as 300, 304 and
 * 309 among those refused.
 */
#include "net/curl_handles.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(CurlHandles, OnlyTheFiveRedirectStatusesAreFollowed) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(is_followed_redirect(status)) << status;
  for (long status : {200L, 300L, 304L, 305L, 306L, 309L, 399L, 400L}) EXPECT_FALSE(is_followed_redirect(status)) << status;
}

}  // namespace
}  // namespace rr::net
