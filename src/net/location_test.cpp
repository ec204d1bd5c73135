/*
 * Pins down four decisions about a redirect: whether its status is followed, where its Location
 * leads, whether that text names a host of its own, and whether the hop leaves TLS. The functions
 * take only numbers and text, so the tests need no network and share no state. The tables are
 * checked with EXPECT, so a failing row is reported and the rows after it still run.
 */
#include "net/location.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(Location, OnlyTheFiveRedirectStatusesAreFollowed) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(is_followed_redirect(status)) << status;
  // 300, 304, 305 and 306 lie between followed statuses, so a plain range check on 3xx would fail
  // here.
  for (long status : {200L, 300L, 304L, 305L, 306L, 309L, 399L, 400L})
    EXPECT_FALSE(is_followed_redirect(status)) << status;
}

TEST(Location, ResolvesAgainstTheRequestUrl) {
  // The base has a port, a directory, a file and a query, so a row shows what its reference keeps:
  // "other" replaces "file" and drops "?q=1", "?q=2" keeps "/dir/file", and "//cdn.example/x"
  // keeps the scheme alone.
  const std::string base = "https://hub.example:8443/dir/file?q=1";
  const struct {
    std::string_view location;
    // Nothing means the Location is refused. A space is encoded in a path but refused in a host,
    // and control characters are refused, not encoded. An empty Location gives "/dir/", whereas
    // resolve_url_reference would keep "/dir/file?q=1".
    std::optional<std::string> resolved;
  } cases[] = {
      {"other", "https://hub.example:8443/dir/other"},
      {"../up", "https://hub.example:8443/up"},
      {"?q=2", "https://hub.example:8443/dir/file?q=2"},
      {"/abs/path", "https://hub.example:8443/abs/path"},
      {"/a/../b?c#frag", "https://hub.example:8443/b?c#frag"},
      {"//cdn.example/x", "https://cdn.example/x"},
      {"http://plain.example/x", "http://plain.example/x"},
      {"HTTPS://cdn.example", "https://cdn.example/"},
      {"ftp://files.example/x", "ftp://files.example/x"},  // fails later as an unknown scheme
      {"/with space", "https://hub.example:8443/with%20space"},
      {"https://cdn.example/with space", "https://cdn.example/with%20space"},
      {"/caf\xc3\xa9", "https://hub.example:8443/caf%C3%A9"},
      {"/already%20encoded", "https://hub.example:8443/already%20encoded"},
      {"/q?a b#c d", "https://hub.example:8443/q?a%20b#c%20d"},
      {"https://caf\xc3\xa9.example/\xc3\xa9", "https://caf\xc3\xa9.example/%C3%A9"},  // the host is libcurl's
      {"https://cdn example/x", std::nullopt},
      {"/with\ttab", std::nullopt},
      {"/del\x7f", std::nullopt},
      {"/with\r\nInjected: 1", std::nullopt},
      {"/x/%2E%2E/y", "https://hub.example:8443/x/%2E%2E/y"},
      {"%2e%2e/z", "https://hub.example:8443/dir/%2e%2e/z"},
      {"https://cdn.example/a/./b/../c", "https://cdn.example/a/c"},
      {"#frag", "https://hub.example:8443/dir/#frag"},
      {"http://[::1", std::nullopt},
      {"https://host:port/", std::nullopt},
      {"https://host:99999/", std::nullopt},
      {"mailto:someone", std::nullopt},
      {"", "https://hub.example:8443/dir/"},
      {"//", std::nullopt},
      {std::string_view("/a\0b", 4), std::nullopt},
  };
  // PrintToString escapes control and NUL bytes, so the failing row stays readable.
  for (const auto& c : cases)
    EXPECT_EQ(resolve_location(base, c.location), c.resolved) << testing::PrintToString(c.location);
  // The base must itself be an absolute URL, even when the Location is a complete path.
  EXPECT_EQ(resolve_location("/not/absolute", "/x"), std::nullopt);
}

TEST(Location, NamesAHostWithTwoSlashesOrASchemeAndAuthority) {
  const struct {
    std::string_view location;
    bool names_host;
  } cases[] = {
      {"//cdn.example/x", true},
      {"https://cdn.example", true},
      {"foo+bar.baz://x", true},
      {"///x", true},
      {"/path", false},
      {"relative", false},
      {"mailto:x", false},
      {"http:/x", false},
      {"", false},
      {"1http://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_host(c.location), c.names_host) << c.location;
}

TEST(Location, OnlyHttpsToPlainHttpDropsTls) {
  const struct {
    std::string_view from, to;
    // Only the schemes count, in either case: a drop to the same host is still one. "/path" has no
    // scheme and so stays on https, and "httpx" shows that a prefix match on "http" is not enough.
    bool drops;
  } cases[] = {
      {"https://hub.test/a", "http://cdn.test/b", true},   {"HTTPS://hub.test/a", "Http://hub.test/a", true},
      {"https://hub.test/a", "https://cdn.test/b", false}, {"http://hub.test/a", "http://cdn.test/b", false},
      {"http://hub.test/a", "https://cdn.test/b", false},  {"https://hub.test/a", "/path", false},
      {"https://hub.test/a", "httpx://cdn.test/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(drops_tls(c.from, c.to), c.drops) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace rr::net
