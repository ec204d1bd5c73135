#include "drop/drop_proxy.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "drop/parsed_url.h"

namespace rr::drop {
namespace {

constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

std::string first_usable_proxy(const EnvironmentLookup& lookup, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = lookup(name);
    if (!value) continue;
    if (auto url = usable_proxy_url(value)) return *url;
  }
  return {};
}

}  // namespace

std::optional<std::string> usable_proxy_url(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::string text(value);
  if (text.find("://") == std::string::npos) text.insert(0, "http://");
  auto url = ParsedUrl::parse(text, CURLU_NON_SUPPORT_SCHEME);
  if (!url) return std::nullopt;
  auto scheme = url->part(CURLUPART_SCHEME);
  auto host = url->part(CURLUPART_HOST);
  if (!scheme || std::find(kProxySchemes.begin(), kProxySchemes.end(), *scheme) == kProxySchemes.end()) return std::nullopt;
  if (!host || host->empty()) return std::nullopt;
  return url->part(CURLUPART_URL);
}

ProxySettings proxy_settings(const EnvironmentLookup& lookup) {
  ProxySettings settings;
  if (!lookup("REQUEST_METHOD")) settings.for_http = first_usable_proxy(lookup, {"HTTP_PROXY", "http_proxy"});
  if (settings.for_http.empty()) settings.for_http = first_usable_proxy(lookup, {"ALL_PROXY", "all_proxy"});
  settings.for_https = first_usable_proxy(lookup, {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"});
  const char* no_proxy = lookup("NO_PROXY");
  if (!no_proxy) no_proxy = lookup("no_proxy");
  if (no_proxy) settings.no_proxy = no_proxy;
  return settings;
}

ProxySettings proxy_settings_from_environment() {
  return proxy_settings([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

}  // namespace rr::drop
