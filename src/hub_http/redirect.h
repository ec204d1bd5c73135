#pragma once
// How the download connection treats a reply with a redirect status: counted,
// resolved against the request URL, then followed or handed back.

#include <optional>
#include <string>
#include <string_view>

#include "hub_http/hub_http.h"

namespace rr::hub_http {

/// Redirects followed for one request; the reply that would be the next one to
/// follow is a failure instead.
inline constexpr int kMaxRedirectsFollowed = 4;

struct RedirectOutcome {
  enum class Kind {
    hand_back,     // the reply is the final one
    follow,        // repeat the request at `target`
    too_many,      // kMaxRedirectsFollowed were followed already
    bad_location,  // `target` is the location that could not be resolved
    insecure,      // `target` is a plain http location of an https request
  };
  Kind kind;
  std::string target;

  friend bool operator==(const RedirectOutcome&, const RedirectOutcome&) = default;
};

/// What to do with a reply of `status` to a request of `request_url` after
/// `followed` redirects, given its "Location" field if any. Statuses 300 to 398 are
/// counted first; then a reply without a location is handed back, a location that
/// does not resolve is bad, 301, 302, 303, 307 and 308 are followed (unless they
/// lead from https to plain http: insecure) and any other status handed back.
[[nodiscard]] RedirectOutcome redirect_outcome(long status, int followed, const std::string& request_url,
                                               std::optional<std::string_view> location);

/// `location` resolved against `base` (an absolute URL); nothing when it cannot be.
[[nodiscard]] std::optional<std::string> resolve_location(const std::string& base, std::string_view location);

/// `headers` without the fields that a repeated request must not carry:
/// "Authorization", "Cookie" and "Content-Length" (ASCII case ignored).
[[nodiscard]] HeaderFields headers_for_redirect(const HeaderFields& headers);

}  // namespace rr::hub_http
