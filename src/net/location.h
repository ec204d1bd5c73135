#pragma once
// The "Location" field of a redirect reply: where it leads from the request that got
// it, by the program's own rules (the same with every release of libcurl), checked
// by libcurl's URL parser, so that what is decided here is what the HTTP clients
// will request.

#include <optional>
#include <string>
#include <string_view>

#include "net/parsed_url.h"

namespace rr::net {

/// A status of the redirect class, 300 to 399: the content is elsewhere.
[[nodiscard]] constexpr bool is_redirect_status(long status) { return status >= 300 && status <= 399; }

/// The redirect statuses that a client may follow with the same request: 301, 302,
/// 303, 307 and 308.
[[nodiscard]] constexpr bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// `location` resolved against `request` as RFC 3986 resolves references, any form,
/// any scheme:
///  - a control byte (NUL, tab, CR, LF, DEL included) makes it unusable;
///  - spaces and bytes outside ASCII are percent-encoded, but in a host;
///  - an empty location, or one of a fragment only, leads to the request's folder;
///  - "." and ".." segments are removed, "%2E" ones kept (see net/url_reference.h).
/// Nothing when it is unusable or libcurl cannot parse the result.
[[nodiscard]] std::optional<ParsedUrl> resolve_location(const ParsedUrl& request, std::string_view location);

/// As above, for a request URL as text (an absolute URL); nothing when either
/// cannot be parsed.
[[nodiscard]] std::optional<std::string> resolve_location(std::string_view request_url, std::string_view location);

/// True when `location` names a host of its own: it begins with "//" or with a
/// scheme and "://".
[[nodiscard]] bool names_host(std::string_view location);

/// True when `from` is an https URL and `to` a plain http one (schemes compared
/// without regard to ASCII case): a redirect that would drop TLS.
[[nodiscard]] bool drops_tls(std::string_view from, std::string_view to);

}  // namespace rr::net
