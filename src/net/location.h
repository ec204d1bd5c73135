#pragma once
// The "Location" field of a redirect reply: where it leads from the request that got
// it, as libcurl's URL parser reads it, so that what is decided here is what the
// HTTP clients will request.

#include <optional>
#include <string>
#include <string_view>

namespace rr::net {

/// `location` resolved against `request_url` (an absolute URL), any reference form,
/// any scheme; white space and bytes outside ASCII are percent-encoded, dot
/// segments removed. Nothing when either cannot be parsed (a NUL byte included).
[[nodiscard]] std::optional<std::string> resolve_location(std::string_view request_url, std::string_view location);

/// True when `location` names a host of its own: it begins with "//" or with a
/// scheme and "://".
[[nodiscard]] bool names_host(std::string_view location);

/// True when `from` is an https URL and `to` a plain http one (schemes compared
/// without regard to ASCII case): a redirect that would drop TLS.
[[nodiscard]] bool drops_tls(std::string_view from, std::string_view to);

}  // namespace rr::net
