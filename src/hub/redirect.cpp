/*
 * Decides what happens after a redirect reply. redirect_outcome weighs the status, the number of
 * redirects already followed and the location, using resolve_location to get an absolute target;
 * headers_for_redirect prepares the fields for a next request. None of them sends anything or
 * keeps state between calls.
 */
#include "hub/redirect.h"

#include <memory>

#include <curl/curl.h>

#include "base/internal_failure.h"
#include "base/text.h"
#include "net/curl_handles.h"
#include "net/url_text.h"

namespace rr::hub {

std::optional<std::string> resolve_location(const std::string& base, std::string_view location) {
  net::UrlHandle url(curl_url());
  RR_ASSERT(url != nullptr);
  // Locations may hold spaces or bytes outside ASCII, which are sent percent-encoded.
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), kFlags) != CURLUE_OK) return std::nullopt;
  // A location holding a NUL byte cannot be handed to the parser whole.
  if (location.find('\0') != std::string_view::npos) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), kFlags) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  net::CurlText owned(text);
  return std::string(text);
}

RedirectOutcome redirect_outcome(long status, int followed, const std::string& request_url,
                                 std::optional<std::string_view> location) {
  using Kind = RedirectOutcome::Kind;
  if (status < 300 || status > 398) return {Kind::hand_back, {}};
  // Tested before the location, so a reply at the limit is reported as too_many even when its
  // location is missing or unusable.
  if (followed >= kMaxRedirectsFollowed) return {Kind::too_many, {}};
  if (!location) return {Kind::hand_back, {}};
  auto target = resolve_location(request_url, *location);
  // This comes ahead of the check for followed statuses, so a location that cannot be resolved is
  // an error even on a reply that would otherwise be handed back. The outcome carries the location
  // as received, since there is no resolved form to show.
  if (!target) return {Kind::bad_location, std::string(*location)};
  if (!net::is_followed_redirect(status)) return {Kind::hand_back, {}};
  // Compares against the resolved target: a relative location has no scheme of its own and takes
  // the one of request_url.
  if (net::drops_tls(request_url, *target)) return {Kind::insecure, std::string(*location)};
  return {Kind::follow, std::move(*target)};
}

// Works on a copy and leaves the caller's fields alone; the kept fields stay in order, repeated
// names included. Names match in any letter case, so "authorization" is dropped too.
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

}  // namespace rr::hub
