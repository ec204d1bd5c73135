/*
 * Checks the reading of a single proxy value, then the order in which variables are tried. The
 * second test feeds proxy_settings from a map, so the real process environment plays no part.
 */
#include "drop/drop_proxy.h"

#include <map>

#include <gtest/gtest.h>

namespace rr::drop {
namespace {

TEST(UsableProxyUrl, ReadsAValueWithoutSchemeAsHttp) {
  const struct {
    std::string_view value;
    std::optional<std::string> url;
  } cases[] = {
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128/"},
      {"127.0.0.1:3128", "http://127.0.0.1:3128/"},
      {"proxy.example", "http://proxy.example/"},
      {"https://user:pw@proxy.example:8443", "https://user:pw@proxy.example:8443/"},
      {"socks5h://127.0.0.1:1080", "socks5h://127.0.0.1:1080/"},
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"http://[::1", std::nullopt},
      {"127.0.0.1:99999", std::nullopt},
      {"ftp://127.0.0.1:21", std::nullopt},
      {"a b:1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(usable_proxy_url(c.value), c.url) << c.value;
}

ProxySettings settings_of(const std::map<std::string, std::string>& environment) {
  // A missing name gives null but a variable set to "" gives a pointer to an empty string, a
  // difference the NO_PROXY and REQUEST_METHOD rows depend on. The pointers stay valid because the
  // map is not changed during the call.
  return proxy_settings([&](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(ProxySettings, FollowsTheOrderOfTheVariables) {
  const std::string a = "http://a:1/", b = "http://b:2/", c = "http://c:3/", d = "http://d:4/";
  // With HTTP_PROXY, http_proxy, ALL_PROXY "c:3" and REQUEST_METHOD all set, both schemes get c:
  // http skips its own two names, and https has no variable of its own there.
  const struct {
    std::map<std::string, std::string> environment;
    ProxySettings settings;
  } cases[] = {
      {{}, {"", "", ""}},
      {{{"HTTP_PROXY", "a:1"}, {"http_proxy", "b:2"}, {"ALL_PROXY", "c:3"}}, {a, c, ""}},
      {{{"http_proxy", "b:2"}, {"ALL_PROXY", "c:3"}}, {b, c, ""}},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "b:2"}}, {b, "", ""}},
      {{{"HTTP_PROXY", "http://[x"}, {"http_proxy", "b:2"}}, {b, "", ""}},
      {{{"HTTP_PROXY", "a:1"}, {"http_proxy", "b:2"}, {"ALL_PROXY", "c:3"}, {"REQUEST_METHOD", "GET"}}, {c, c, ""}},
      {{{"http_proxy", "b:2"}, {"REQUEST_METHOD", ""}}, {"", "", ""}},
      {{{"ALL_PROXY", ""}, {"all_proxy", "d:4"}}, {d, d, ""}},
      {{{"ALL_PROXY", "c:3"}, {"all_proxy", "d:4"}}, {c, c, ""}},
      {{{"HTTPS_PROXY", "a:1"}, {"https_proxy", "b:2"}, {"all_proxy", "d:4"}}, {d, a, ""}},
      {{{"https_proxy", "b:2"}, {"HTTP_PROXY", "c:3"}}, {c, b, ""}},
      {{{"HTTPS_PROXY", "a:1"}, {"REQUEST_METHOD", "GET"}}, {"", a, ""}},
      {{{"NO_PROXY", "10.0.0.0/8"}, {"no_proxy", "*"}}, {"", "", "10.0.0.0/8"}},
      {{{"NO_PROXY", ""}, {"no_proxy", "*"}}, {"", "", ""}},
      {{{"no_proxy", "*"}}, {"", "", "*"}},
  };
  for (const auto& example : cases) {
    ProxySettings settings = settings_of(example.environment);
    // ProxySettings has no printer for GoogleTest, so the message spells out its fields.
    EXPECT_EQ(settings, example.settings)
        << testing::PrintToString(example.environment) << " gave " << settings.for_http << " | " << settings.for_https
        << " | " << settings.no_proxy;
  }
}

}  // namespace
}  // namespace rr::drop
