#pragma once
// Which redirect replies a Hub request follows. Each request kind has one policy
// value (kDownloadRedirects, kProbeRedirects): what it follows is changed there and
// nowhere else. How the Hub's rules read a policy's reach:
//  - any_url: every reply of status 300 to 398 is a redirect reply: it counts toward
//    the limit as it arrives (the failure names the count with itself), and a
//    location it has must resolve; of these, 301, 302, 303, 307 and 308 are followed.
//    The repeated request drops "Authorization", "Cookie" and "Content-Length".
//  - own_origin: a reply is a redirect reply only with status 301, 302, 303, 307 or
//    308, and its location must then be a path or a URL naming a host, of visible
//    characters alone; one naming a host (the request's own too) ends the chain and is
//    handed back with where it leads. Another reply of status 300 to 399 is handed
//    back with where its location leads when it can be read so, and as it is when
//    not. The limit applies when one more would be followed (the failure names the
//    count followed). The repeated request keeps every header field: it goes to the
//    origin they were given for.
// Under both, a location that would be followed or handed back as where a reply
// leads never takes an https request to plain http (unless the policy allows it).

#include <optional>
#include <string>
#include <string_view>

#include "net/location.h"
#include "net/reply_head.h"

namespace rr::hub_http {

/// The download connection's: the Hub's redirects to its CDN, and the CDN's own.
inline constexpr net::RedirectPolicy kDownloadRedirects{
    .max_followed = 4, .reach = net::RedirectReach::any_url, .to_plain_http = false};

/// The probe's: the Hub moving a file within itself. A Hub that keeps redirecting is
/// broken, and the token never leaves the Hub's origin.
inline constexpr net::RedirectPolicy kProbeRedirects{
    .max_followed = 10, .reach = net::RedirectReach::own_origin, .to_plain_http = false};

struct RedirectOutcome {
  enum class Kind {
    hand_back,     // the reply is the final one; `target`, unless empty, is where it leads
    follow,        // repeat the request at `target`
    too_many,      // the limit is reached; `reached` is the count to name
    bad_location,  // `target` is the location that cannot be used
    insecure,      // `target` is the location, which leads from https to plain http
  };
  Kind kind;
  std::string target{};
  int reached = 0;

  friend bool operator==(const RedirectOutcome&, const RedirectOutcome&) = default;
};

/// What to do under `policy` with a reply of `status` to a request of `request_url`
/// after `followed` redirects, given its "Location" field if any (see above).
[[nodiscard]] RedirectOutcome redirect_outcome(const net::RedirectPolicy& policy, long status, int followed,
                                               const std::string& request_url,
                                               std::optional<std::string_view> location);

/// Where `location` leads from `request_url` as `reach` reads it (see
/// above); nothing when it cannot be used. Under own_origin a path loses
/// its fragment.
[[nodiscard]] std::optional<std::string> redirect_target(net::RedirectReach reach, std::string_view request_url,
                                                         std::string_view location);

/// The header fields of a request repeated at a redirect that `policy` follows.
[[nodiscard]] net::HeaderFields headers_for_redirect(const net::RedirectPolicy& policy,
                                                     const net::HeaderFields& headers);

}  // namespace rr::hub_http
