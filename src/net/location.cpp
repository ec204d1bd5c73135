/*
 * Works out where a redirect leads, whether its location names a host, and whether it goes from
 * https to http. Resolving is left to ParsedUrl; the other two questions are answered from the
 * texts as given, without resolving them first.
 */
#include "net/location.h"

#include <curl/curl.h>

#include "base/text.h"
#include "net/parsed_url.h"
#include "net/url_text.h"

namespace rr::net {

namespace {

// Locations may hold spaces or bytes outside ASCII, which are sent percent-encoded.
constexpr unsigned kLocationFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

}  // namespace

std::optional<ParsedUrl> resolve_location(const ParsedUrl& request, std::string_view location) {
  return request.resolve(location, kLocationFlags);
}

std::optional<std::string> resolve_location(std::string_view request_url, std::string_view location) {
  auto request = ParsedUrl::parse(request_url, kLocationFlags);
  if (!request) return std::nullopt;
  auto target = resolve_location(*request, location);
  if (!target) return std::nullopt;
  return target->part(CURLUPART_URL);
}

bool names_host(std::string_view location) { return location.starts_with("//") || url_origin(location).has_value(); }

bool drops_tls(std::string_view from, std::string_view to) {
  const std::string_view from_scheme = from.substr(0, scheme_length(from));
  const std::string_view to_scheme = to.substr(0, scheme_length(to));
  // The compared texts include the colon, so "httpx:" does not pass for "http:". A location
  // without a scheme is not "http:" either: it stays on the scheme of the request.
  return base::equal_ignoring_ascii_case(from_scheme, "https:") && base::equal_ignoring_ascii_case(to_scheme, "http:");
}

}  // namespace rr::net
