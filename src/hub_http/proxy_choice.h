#pragma once
// The proxy of the Hub connections: the first usable value among the proxy
// variables of the environment, used for every request whatever its scheme.
// No variable names hosts that are reached directly.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "net/proxy_variables.h"

namespace rr::hub_http {

/// A proxy in the form libcurl takes it.
struct ProxyChoice {
  std::string url;  // "<scheme>://<host>:<port>", scheme one of http, socks4, socks4a, socks5h
  std::optional<std::string> user;
  std::optional<std::string> password;

  friend bool operator==(const ProxyChoice&, const ProxyChoice&) = default;
};

/// The variables looked at, in order of preference.
inline constexpr std::array<const char*, 6> kProxyVariables = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                               "https_proxy", "HTTP_PROXY", "http_proxy"};

/// The proxy that `value` names: "[<scheme>://][<user>[:<password>]@]<host>[:<port>][/...]"
/// with scheme http (the default, port 80) or socks, socks5, socks4, socks4a (port
/// 1080). Nothing when `value` is not UTF-8, names another scheme, has no host, or a
/// port that is not a number from 1 to 65535.
[[nodiscard]] std::optional<ProxyChoice> parse_proxy(std::string_view value);

/// The proxy of the first variable of kProxyVariables that `lookup` finds set (not
/// nullptr) and that parse_proxy accepts; nothing when there is none.
[[nodiscard]] std::optional<ProxyChoice> choose_proxy(const net::EnvironmentLookup& lookup);

}  // namespace rr::hub_http
