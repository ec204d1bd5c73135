#pragma once
// Which proxy, if any, carries a drop service request, as the environment says.

#include <optional>
#include <string>
#include <string_view>

#include "net/proxy_variables.h"

namespace rr::drop {

/// The proxies chosen for each request scheme ("" for a direct connection) and the
/// hosts, domains and address ranges always reached directly (libcurl's no-proxy list).
struct ProxySettings {
  std::string for_http;
  std::string for_https;
  std::string no_proxy;

  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

/// `value` as a proxy URL: a value without "://" is read as "http://" + value.
/// Empty when that is empty, unparsable, hostless or of a scheme that cannot be a proxy.
[[nodiscard]] std::optional<std::string> usable_proxy_url(std::string_view value);

/// The first usable of HTTP_PROXY, http_proxy (both skipped while REQUEST_METHOD is
/// set), ALL_PROXY, all_proxy for http; of HTTPS_PROXY, https_proxy, ALL_PROXY,
/// all_proxy for https; NO_PROXY if set, else no_proxy.
[[nodiscard]] ProxySettings proxy_settings(const net::EnvironmentLookup& lookup);

[[nodiscard]] ProxySettings proxy_settings_from_environment();

}  // namespace rr::drop
