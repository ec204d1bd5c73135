#include "hub_http/redirect.h"

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

using Kind = RedirectOutcome::Kind;

TEST(Redirect, DecidesPerStatusCountAndLocation) {
  const std::string url = "https://hub.example/org/repo/resolve/main/f.gguf";
  const struct {
    long status;
    int followed;
    std::optional<std::string_view> location;
    RedirectOutcome outcome;
  } cases[] = {
      {200, 0, "/elsewhere", {Kind::hand_back, ""}},
      {206, 4, "/elsewhere", {Kind::hand_back, ""}},
      {301, 0, "/a", {Kind::follow, "https://hub.example/a"}},
      {302, 3, "https://cdn.example/b?x=1", {Kind::follow, "https://cdn.example/b?x=1"}},
      {303, 0, "c", {Kind::follow, "https://hub.example/org/repo/resolve/main/c"}},
      {307, 0, "/d", {Kind::follow, "https://hub.example/d"}},
      {308, 0, "//other.example/e", {Kind::follow, "https://other.example/e"}},
      // other redirect statuses are handed back, with or without a location
      {300, 0, "/a", {Kind::hand_back, ""}},
      {304, 0, "/a", {Kind::hand_back, ""}},
      {305, 0, "/a", {Kind::hand_back, ""}},
      {306, 0, "/a", {Kind::hand_back, ""}},
      {398, 0, "/a", {Kind::hand_back, ""}},
      {302, 0, std::nullopt, {Kind::hand_back, ""}},
      // 399 is not counted as a redirect at all
      {399, 4, "/a", {Kind::hand_back, ""}},
      // the count comes first: four followed make any 300..398 reply a failure
      {302, 4, "/a", {Kind::too_many, ""}},
      {304, 4, std::nullopt, {Kind::too_many, ""}},
      {302, 4, "http://[bad", {Kind::too_many, ""}},
      // then the location, for every status 300..398
      {302, 0, "http://[bad", {Kind::bad_location, "http://[bad"}},
      {304, 0, "http://host:99999/", {Kind::bad_location, "http://host:99999/"}},
      {301, 0, std::string_view("/a\0b", 4), {Kind::bad_location, std::string("/a\0b", 4)}},
      // never from https to plain http, whatever the letter case; other ways stay open
      {302, 0, "http://cdn.example/b", {Kind::insecure, "http://cdn.example/b"}},
      {307, 2, "HTTP://hub.example/a", {Kind::insecure, "HTTP://hub.example/a"}},
      {301, 0, "HtTp://hub.example:443/a", {Kind::insecure, "HtTp://hub.example:443/a"}},
      {304, 0, "http://cdn.example/b", {Kind::hand_back, ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redirect_outcome(c.status, c.followed, url, c.location), c.outcome)
        << c.status << " after " << c.followed << " to " << testing::PrintToString(c.location);
}

TEST(Redirect, PlainHttpRequestsMayGoOnToEitherScheme) {
  const std::string url = "http://hub.example/f";
  EXPECT_EQ(redirect_outcome(302, 0, url, "http://cdn.example/b"), (RedirectOutcome{Kind::follow, "http://cdn.example/b"}));
  EXPECT_EQ(redirect_outcome(302, 0, url, "https://cdn.example/b"), (RedirectOutcome{Kind::follow, "https://cdn.example/b"}));
}

TEST(Redirect, ResolvesLocationsAgainstTheRequestUrl) {
  const std::string base = "https://hub.example:8443/dir/file?q=1";
  const struct {
    std::string_view location;
    std::optional<std::string> resolved;
  } cases[] = {
      {"other", "https://hub.example:8443/dir/other"},
      {"../up", "https://hub.example:8443/up"},
      {"?q=2", "https://hub.example:8443/dir/file?q=2"},
      {"/abs/path", "https://hub.example:8443/abs/path"},
      {"http://plain.example/x", "http://plain.example/x"},
      {"ftp://files.example/x", "ftp://files.example/x"},  // fails later as an unknown scheme
      {"/with space", "https://hub.example:8443/with%20space"},
      {"/caf\xc3\xa9", "https://hub.example:8443/caf%c3%a9"},
      {"/already%20encoded", "https://hub.example:8443/already%20encoded"},
      {"http://[::1", std::nullopt},
      {"https://host:port/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_location(base, c.location), c.resolved) << testing::PrintToString(c.location);
}

TEST(Redirect, RepeatedRequestsDropCredentialsAndLength) {
  const HeaderFields headers = {
      {"User-Agent", "ua"},        {"Authorization", "Bearer t"}, {"Range", "bytes=5-"},
      {"cookie", "a=b"},           {"CONTENT-LENGTH", "0"},       {"X-Authorization-Hint", "kept"},
  };
  auto kept = headers_for_redirect(headers);
  std::vector<std::string> names;
  for (const auto& field : kept) names.push_back(field.name + "=" + field.value);
  EXPECT_EQ(names, (std::vector<std::string>{"User-Agent=ua", "Range=bytes=5-", "X-Authorization-Hint=kept"}));
}

}  // namespace
}  // namespace rr::hub_http
