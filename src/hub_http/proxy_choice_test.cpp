#include "hub_http/proxy_choice.h"

#include <map>

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

TEST(ProxyChoice, ParsesProxyUrls) {
  const struct {
    std::string_view value;
    std::optional<ProxyChoice> proxy;
  } cases[] = {
      {"http://proxy.example:3128", ProxyChoice{"http://proxy.example:3128", {}, {}}},
      {"http://proxy.example", ProxyChoice{"http://proxy.example:80", {}, {}}},
      {"proxy.example:8080", ProxyChoice{"http://proxy.example:8080", {}, {}}},
      {"proxy.example", ProxyChoice{"http://proxy.example:80", {}, {}}},
      {"http://proxy.example:3128/", ProxyChoice{"http://proxy.example:3128", {}, {}}},
      {"http://proxy.example:3128/some/path", ProxyChoice{"http://proxy.example:3128", {}, {}}},
      {"http://proxy.example:", ProxyChoice{"http://proxy.example:80", {}, {}}},
      {"socks://127.0.0.1", ProxyChoice{"socks5h://127.0.0.1:1080", {}, {}}},
      {"socks5://127.0.0.1:9050", ProxyChoice{"socks5h://127.0.0.1:9050", {}, {}}},
      {"socks4://127.0.0.1", ProxyChoice{"socks4://127.0.0.1:1080", {}, {}}},
      {"socks4a://127.0.0.1:1081", ProxyChoice{"socks4a://127.0.0.1:1081", {}, {}}},
      {"http://[::1]:3128", ProxyChoice{"http://[::1]:3128", {}, {}}},
      {"http://[::1]", ProxyChoice{"http://[::1]:80", {}, {}}},
      {"http://user:secret@proxy:3128", ProxyChoice{"http://proxy:3128", "user", "secret"}},
      {"http://user@proxy:3128", ProxyChoice{"http://proxy:3128", "user", {}}},
      {"http://us@er:p@ss@proxy", ProxyChoice{"http://proxy:80", "us@er", "p@ss"}},
      {"http://h\xc3\xa9te:1", ProxyChoice{"http://h\xc3\xa9te:1", {}, {}}},
      // unusable
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"https://proxy.example:3128", std::nullopt},
      {"ftp://proxy.example", std::nullopt},
      {"HTTP://proxy.example", std::nullopt},
      {"socks6://proxy.example", std::nullopt},
      {"http://proxy.example:0", std::nullopt},
      {"http://proxy.example:65536", std::nullopt},
      {"http://proxy.example:31x", std::nullopt},
      {"http://proxy.example:-1", std::nullopt},
      {"http://a:1:2", std::nullopt},
      {"http://user:pw@", std::nullopt},
      {"http://:3128", std::nullopt},
      {"http://pro xy:3128", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[]:80", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://[host.example]:80", std::nullopt},
      {"http://proxy\xff:3128", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_proxy(c.value), c.proxy) << testing::PrintToString(c.value);
}

TEST(ProxyChoice, TakesTheFirstUsableVariable) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    Environment environment;
    std::optional<std::string> url;
  } cases[] = {
      {{}, std::nullopt},
      {{{"NO_PROXY", "*"}, {"no_proxy", "*"}}, std::nullopt},
      {{{"http_proxy", "http://h6:6"}}, "http://h6:6"},
      {{{"HTTP_PROXY", "http://h5:5"}, {"http_proxy", "http://h6:6"}}, "http://h5:5"},
      {{{"https_proxy", "http://h4:4"}, {"HTTP_PROXY", "http://h5:5"}}, "http://h4:4"},
      {{{"HTTPS_PROXY", "http://h3:3"}, {"https_proxy", "http://h4:4"}}, "http://h3:3"},
      {{{"all_proxy", "http://h2:2"}, {"HTTPS_PROXY", "http://h3:3"}}, "http://h2:2"},
      {{{"ALL_PROXY", "http://h1:1"}, {"all_proxy", "http://h2:2"}, {"http_proxy", "http://h6:6"}}, "http://h1:1"},
      // an unusable value gives way to the next variable
      {{{"ALL_PROXY", "::not a proxy::"}, {"HTTPS_PROXY", "http://h3:3"}}, "http://h3:3"},
      {{{"ALL_PROXY", "ftp://h1"}, {"all_proxy", "http://"}, {"HTTPS_PROXY", "\xff"}, {"http_proxy", "socks5://h6"}},
       "socks5h://h6:1080"},
      // a set but empty variable is unusable, not a request to go direct
      {{{"ALL_PROXY", ""}, {"http_proxy", "http://h6:6"}}, "http://h6:6"},
      {{{"ALL_PROXY", "ftp://h1"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    auto choice = choose_proxy(lookup);
    EXPECT_EQ(choice ? std::optional(choice->url) : std::nullopt, c.url) << testing::PrintToString(c.environment);
  }
}

}  // namespace
}  // namespace rr::hub_http
