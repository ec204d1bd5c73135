#include "hub_http/proxy_choice.h"

#include <cctype>
#include <charconv>

#include "base/text.h"
#include "base/utf8.h"

namespace rr::hub_http {
namespace {

struct ProxyScheme {
  std::string_view name;       // as written in the variable
  std::string_view curl_name;  // as libcurl takes it
  std::string_view default_port;
};

// "socks" and "socks5" let the proxy resolve the target's name ("socks5h").
constexpr ProxyScheme kSchemes[] = {
    {"http", "http", "80"},       {"socks", "socks5h", "1080"},   {"socks5", "socks5h", "1080"},
    {"socks4", "socks4", "1080"}, {"socks4a", "socks4a", "1080"},
};

const ProxyScheme* find_scheme(std::string_view name) {
  for (const auto& scheme : kSchemes)
    if (scheme.name == name) return &scheme;
  return nullptr;
}

bool is_port(std::string_view text) {
  const std::optional<uint64_t> port = base::parse_decimal(text);
  return port && *port >= 1 && *port <= 65535;
}

bool is_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '\\' || c == '[' || c == ']' || c == ':') return false;
  return true;
}

bool is_ip6_literal(std::string_view address) {
  if (address.find(':') == std::string_view::npos) return false;
  for (char c : address)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  return true;
}

}  // namespace

std::optional<ProxyChoice> parse_proxy(std::string_view value) {
  if (!base::is_valid_utf8(value)) return std::nullopt;

  const ProxyScheme* scheme = &kSchemes[0];
  if (auto separator = value.find("://"); separator != std::string_view::npos) {
    scheme = find_scheme(value.substr(0, separator));
    if (scheme == nullptr) return std::nullopt;
    value.remove_prefix(separator + 3);
  }
  std::string_view authority = value.substr(0, value.find_first_of("/?#"));

  ProxyChoice choice;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view credentials = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    auto colon = credentials.find(':');
    choice.user = std::string(credentials.substr(0, colon));
    if (colon != std::string_view::npos) choice.password = std::string(credentials.substr(colon + 1));
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    if (!is_ip6_literal(host.substr(1, host.size() - 2))) return std::nullopt;
  } else {
    auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!is_host(host)) return std::nullopt;
  }
  if (port.empty()) port = scheme->default_port;
  if (!is_port(port)) return std::nullopt;

  choice.url = std::string(scheme->curl_name) + "://" + std::string(host) + ":" + std::string(port);
  return choice;
}

std::optional<ProxyChoice> choose_proxy(const net::EnvironmentLookup& lookup) {
  return net::first_usable_proxy(lookup, kProxyVariables, parse_proxy);
}

}  // namespace rr::hub_http
