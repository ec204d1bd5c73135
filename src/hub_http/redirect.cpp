#include "hub_http/redirect.h"

#include <algorithm>

#include "base/text.h"
#include "net/location.h"

namespace rr::hub_http {
namespace {

using Kind = RedirectOutcome::Kind;

bool is_visible_text(std::string_view text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::optional<std::string> probe_redirect_target(std::string_view request_url, std::string_view location) {
  const bool names_host = net::names_host(location);
  if (!is_visible_text(location) || !(names_host || location.starts_with('/'))) return std::nullopt;
  auto target = net::resolve_location(request_url, location);
  if (target && !names_host) target->erase(std::min(target->find('#'), target->size()));
  return target;
}

RedirectOutcome redirect_outcome(const CdnChainRedirects& policy, long status, int followed,
                                 const std::string& request_url, std::optional<std::string_view> location) {
  if (status < 300 || status > kLastCountedRedirectStatus) return {Kind::hand_back};
  if (followed >= policy.max_followed) return {Kind::too_many, {}, followed + 1};
  if (!location) return {Kind::hand_back};
  auto target = net::resolve_location(request_url, *location);
  if (!target) return {Kind::bad_location, std::string(*location)};
  if (!net::is_followed_redirect(status)) return {Kind::hand_back};
  if (net::drops_tls(request_url, *target)) return {Kind::insecure, std::string(*location)};
  return {Kind::follow, std::move(*target)};
}

RedirectOutcome redirect_outcome(const SameOriginRedirects& policy, long status, int followed,
                                 const std::string& request_url, std::optional<std::string_view> location) {
  const bool redirect_reply = net::is_followed_redirect(status);
  // Another 3xx reply is no redirect, yet tells where the content is.
  const bool leads_on = !redirect_reply && net::is_redirect_status(status);
  if (!redirect_reply && !leads_on) return {Kind::hand_back};
  if (!location) return {Kind::hand_back};
  auto target = probe_redirect_target(request_url, *location);
  if (!target && leads_on) return {Kind::hand_back};
  if (!target) return {Kind::bad_location, std::string(*location)};
  if (net::drops_tls(request_url, *target)) return {Kind::insecure, std::string(*location)};
  if (leads_on || net::names_host(*location)) return {Kind::hand_back, std::move(*target)};
  if (followed >= policy.max_followed) return {Kind::too_many, {}, followed};
  return {Kind::follow, std::move(*target)};
}

net::HeaderFields headers_for_redirect(const CdnChainRedirects&, const net::HeaderFields& headers) {
  net::HeaderFields kept;
  for (const auto& field : headers) {
    bool dropped = false;
    for (std::string_view name : {"Authorization", "Cookie", "Content-Length"})
      dropped = dropped || base::equal_ignoring_ascii_case(field.name, name);
    if (!dropped) kept.push_back(field);
  }
  return kept;
}

}  // namespace rr::hub_http
