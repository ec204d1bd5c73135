/*
 * Chooses the proxies for http and https requests from environment variables read through a lookup
 * function. proxy_settings tries the names in the order of the arrays, and usable_proxy_url
 * decides whether a value counts, so an empty or malformed one gives way to the next name.
 */
#include "drop/drop_proxy.h"

#include <algorithm>
#include <array>

#include "net/parsed_url.h"

namespace rr::drop {
namespace {

constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

constexpr std::array kHttpVariables = {"HTTP_PROXY", "http_proxy"};
constexpr std::array kHttpsVariables = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
constexpr std::array kAllVariables = {"ALL_PROXY", "all_proxy"};

// The first usable proxy URL among `names`, or "" for a direct connection.
template <typename Names>
std::string usable_proxy_among(const net::EnvironmentLookup& lookup, const Names& names) {
  return net::first_usable_proxy(lookup, names, usable_proxy_url).value_or("");
}

}  // namespace

std::optional<std::string> usable_proxy_url(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::string text(value);
  if (text.find("://") == std::string::npos) text.insert(0, "http://");
  auto url = net::ParsedUrl::parse(text, CURLU_NON_SUPPORT_SCHEME);
  if (!url) return std::nullopt;
  auto scheme = url->part(CURLUPART_SCHEME);
  auto host = url->part(CURLUPART_HOST);
  if (!scheme || std::find(kProxySchemes.begin(), kProxySchemes.end(), *scheme) == kProxySchemes.end())
    return std::nullopt;
  if (!host || host->empty()) return std::nullopt;
  return url->part(CURLUPART_URL);
}

ProxySettings proxy_settings(const net::EnvironmentLookup& lookup) {
  ProxySettings settings;
  // CGI servers set REQUEST_METHOD and pass a client's Proxy header as HTTP_PROXY, so a request
  // could otherwise choose the proxy. Even an empty REQUEST_METHOD counts.
  if (!lookup("REQUEST_METHOD")) settings.for_http = usable_proxy_among(lookup, kHttpVariables);
  if (settings.for_http.empty()) settings.for_http = usable_proxy_among(lookup, kAllVariables);
  settings.for_https = usable_proxy_among(lookup, kHttpsVariables);
  const char* no_proxy = lookup("NO_PROXY");
  // Only an unset NO_PROXY falls back; one set to "" hides no_proxy.
  if (!no_proxy) no_proxy = lookup("no_proxy");
  if (no_proxy) settings.no_proxy = no_proxy;
  return settings;
}

ProxySettings proxy_settings_from_environment() { return proxy_settings(net::process_environment); }

}  // namespace rr::drop
