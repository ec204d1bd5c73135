#include "hub_http/redirect.h"

#include <curl/curl.h>

#include "base/text.h"
#include "net/curl_handles.h"
#include "net/parsed_url.h"
#include "net/url_text.h"

namespace rr::hub_http {

std::optional<std::string> resolve_location(const std::string& base, std::string_view location) {
  // Locations may hold spaces or bytes outside ASCII, which are sent percent-encoded.
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  auto parsed_base = net::ParsedUrl::parse(base, kFlags);
  if (!parsed_base) return std::nullopt;
  auto target = parsed_base->resolve(location, kFlags);
  if (!target) return std::nullopt;
  return target->part(CURLUPART_URL);
}

RedirectOutcome redirect_outcome(long status, int followed, const std::string& request_url,
                                 std::optional<std::string_view> location) {
  using Kind = RedirectOutcome::Kind;
  if (status < 300 || status > 398) return {Kind::hand_back, {}};
  if (followed >= kMaxRedirectsFollowed) return {Kind::too_many, {}};
  if (!location) return {Kind::hand_back, {}};
  auto target = resolve_location(request_url, *location);
  if (!target) return {Kind::bad_location, std::string(*location)};
  if (!net::is_followed_redirect(status)) return {Kind::hand_back, {}};
  if (net::drops_tls(request_url, *target)) return {Kind::insecure, std::string(*location)};
  return {Kind::follow, std::move(*target)};
}

HeaderFields headers_for_redirect(const HeaderFields& headers) {
  HeaderFields kept;
  for (const auto& field : headers) {
    bool dropped = false;
    for (std::string_view name : {"Authorization", "Cookie", "Content-Length"})
      dropped = dropped || base::equal_ignoring_ascii_case(field.name, name);
    if (!dropped) kept.push_back(field);
  }
  return kept;
}

}  // namespace rr::hub_http
