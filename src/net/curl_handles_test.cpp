#include "net/curl_handles.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(CurlHandles, SetUpOnceThenHandlesAreOwned) {
  ASSERT_TRUE(curl_ready());
  EXPECT_TRUE(curl_ready());
  EasyHandle easy(curl_easy_init());
  UrlHandle url(curl_url());
  ASSERT_NE(easy, nullptr);
  ASSERT_NE(url, nullptr);
  ASSERT_EQ(curl_url_set(url.get(), CURLUPART_URL, "http://h.test/a%20b", 0), CURLUE_OK);
  char* path = nullptr;
  ASSERT_EQ(curl_url_get(url.get(), CURLUPART_PATH, &path, CURLU_URLDECODE), CURLUE_OK);
  CurlText owned(path);
  EXPECT_STREQ(owned.get(), "/a b");
  HeaderList list(curl_slist_append(nullptr, "x-a: 1"));
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->data, "x-a: 1");
}

}  // namespace
}  // namespace rr::net
