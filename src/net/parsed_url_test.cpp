/*
 * Runs real texts through libcurl's parser by way of ParsedUrl, covering which texts are accepted,
 * how parts are returned and that paths stay as written. The cases use no network, since parsing a
 * URL looks up no host.
 */
#include "net/parsed_url.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(ParsedUrl, ReadsAbsoluteUrlsOnly) {
  const struct {
    std::string_view text;
    unsigned flags;
    // Both are nothing when parse must refuse the text. The socks5h rows differ only in the flag,
    // which decides whether a scheme unknown to libcurl passes. The NUL row gives its length, 17,
    // because a plain literal would end at "/a" and be accepted.
    std::optional<std::string> url, host;
  } cases[] = {
      {"http://h.test:8000/v1/drop/", 0, "http://h.test:8000/v1/drop/", "h.test"},
      {"HTTP://H.test/a%20b", 0, "http://H.test/a%20b", "H.test"},
      {"socks5h://127.0.0.1:1080", CURLU_NON_SUPPORT_SCHEME, "socks5h://127.0.0.1:1080/", "127.0.0.1"},
      {"socks5h://127.0.0.1:1080", 0, std::nullopt, std::nullopt},
      {"/relative", 0, std::nullopt, std::nullopt},
      {"http://[::1", 0, std::nullopt, std::nullopt},
      {"http://h.test:99999/", 0, std::nullopt, std::nullopt},
      {std::string_view("http://h.test/a\0b", 17), 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = ParsedUrl::parse(c.text, c.flags);
    EXPECT_EQ(url ? url->part(CURLUPART_URL) : std::nullopt, c.url) << testing::PrintToString(c.text);
    EXPECT_EQ(url ? url->part(CURLUPART_HOST) : std::nullopt, c.host) << testing::PrintToString(c.text);
  }
}

TEST(ParsedUrl, PartsComeBackOwnedAndDecodedOnRequest) {
  auto url = ParsedUrl::parse("http://u:p@h.test/a%20b?q=1");
  // ASSERT stops the test here, since the lines below dereference the optional.
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->part(CURLUPART_SCHEME), "http");
  EXPECT_EQ(url->part(CURLUPART_PATH), "/a%20b");
  EXPECT_EQ(url->part(CURLUPART_PATH, CURLU_URLDECODE), "/a b");
  EXPECT_EQ(url->part(CURLUPART_QUERY), "q=1");
  EXPECT_EQ(url->part(CURLUPART_FRAGMENT), std::nullopt);
  // The scheme's default port is not filled in: without CURLU_DEFAULT_PORT, a URL that writes no
  // port has none.
  EXPECT_EQ(url->part(CURLUPART_PORT), std::nullopt);
}

TEST(ParsedUrl, KeepsThePathAsWritten) {
  for (std::string_view text :
       {"http://h.test/v1/drop/%2E%2E/%2E%2E", "http://h.test/a/../b/./c", "http://h.test/%2e/"}) {
    auto url = ParsedUrl::parse(text);
    // The whole URL must come back byte for byte, which fails if libcurl is left to remove dot
    // segments.
    EXPECT_EQ(url ? url->part(CURLUPART_URL) : std::nullopt, std::string(text));
  }
}

}  // namespace
}  // namespace rr::net
