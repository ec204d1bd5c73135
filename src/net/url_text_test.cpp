#include "net/url_text.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(Origin, SchemeAndAuthority) {
  EXPECT_EQ(url_origin("https://huggingface.co/o/n"), "https://huggingface.co");
  EXPECT_EQ(url_origin("https://h:8443?q"), "https://h:8443");
  EXPECT_EQ(url_origin("https://h"), "https://h");
  EXPECT_EQ(url_origin("/path"), std::nullopt);
  EXPECT_EQ(url_origin("mailto:x"), std::nullopt);
  EXPECT_TRUE(same_origin("https://HuggingFace.co/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("https://cdn.example/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("http://huggingface.co/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("https://huggingface.co.evil/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("https://huggingface.co:444/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("/a", "/a"));
}

TEST(Origin, OnlyHttpsToPlainHttpDropsTls) {
  const struct {
    std::string_view from, to;
    bool drops;
  } cases[] = {
      {"https://hub.test/a", "http://cdn.test/b", true},
      {"HTTPS://hub.test/a", "Http://hub.test/a", true},
      {"https://hub.test/a", "https://cdn.test/b", false},
      {"http://hub.test/a", "http://cdn.test/b", false},
      {"http://hub.test/a", "https://cdn.test/b", false},
      {"https://hub.test/a", "/path", false},
      {"https://hub.test/a", "httpx://cdn.test/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(drops_tls(c.from, c.to), c.drops) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace rr::net
