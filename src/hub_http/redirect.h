#pragma once
// Which redirect replies a Hub request follows. Each request kind has one policy type
// that says what it is, one value (kDownloadRedirects, kProbeRedirects) and one
// redirect_outcome: what a connection follows is changed there and nowhere else.

#include <optional>
#include <string>
#include <string_view>

#include "net/reply_head.h"

namespace rr::hub_http {

/// The last status that the download connection counts as a redirect reply. Its
/// counted range is 300 to 398, one short of the redirect class (is_redirect_status),
/// as the connection has always read it: a 399 reply is handed back uncounted, even
/// when the limit is reached, and the tests hold it to that.
inline constexpr long kLastCountedRedirectStatus = 398;

/// The download connection's redirects: the Hub's to its CDN, and the CDN's own.
///  - Every reply of status 300 to kLastCountedRedirectStatus is a redirect reply:
///    it counts as it arrives, so with `max_followed` followed it is a failure that
///    names the count with itself; a location it has must resolve.
///  - Of these, 301, 302, 303, 307 and 308 are followed, to any URL but plain http
///    after https; the others are handed back.
///  - The repeated request drops "Authorization", "Cookie" and "Content-Length".
struct CdnChainRedirects {
  int max_followed = 0;
};

/// The probe's redirects: the Hub moving a file within itself.
///  - A reply is a redirect reply only with status 301, 302, 303, 307 or 308; its
///    location must be a path or a URL naming a host, of visible characters alone.
///  - A path is followed (its fragment dropped) while fewer than `max_followed` were
///    followed; one more is a failure that names the count followed.
///  - A URL naming a host, the request's own too, ends the chain: the reply is
///    handed back with where it leads.
///  - Another reply of status 300 to 399 is handed back with where its location
///    leads when it can be read so, and as it is when not.
///  - Neither a followed location nor where a reply leads is ever plain http after
///    https.
///  - The repeated request keeps every header field: it goes to the origin they
///    were given for.
struct SameOriginRedirects {
  int max_followed = 0;
};

/// The download connection's.
inline constexpr CdnChainRedirects kDownloadRedirects{.max_followed = 4};

/// The probe's: a Hub that keeps redirecting is broken, and the token never leaves
/// the Hub's origin.
inline constexpr SameOriginRedirects kProbeRedirects{.max_followed = 10};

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
/// after `followed` redirects, given its "Location" field if any (see the policy).
[[nodiscard]] RedirectOutcome redirect_outcome(const CdnChainRedirects& policy, long status, int followed,
                                               const std::string& request_url,
                                               std::optional<std::string_view> location);
[[nodiscard]] RedirectOutcome redirect_outcome(const SameOriginRedirects& policy, long status, int followed,
                                               const std::string& request_url,
                                               std::optional<std::string_view> location);

/// Where `location` leads from `request_url` as the probe reads it: a path (losing
/// its fragment) or a URL naming a host, of visible characters alone; nothing when
/// it cannot be used.
[[nodiscard]] std::optional<std::string> probe_redirect_target(std::string_view request_url, std::string_view location);

/// The header fields of a request repeated at a redirect of the CDN chain.
[[nodiscard]] net::HeaderFields headers_for_redirect(const CdnChainRedirects& policy, const net::HeaderFields& headers);

}  // namespace rr::hub_http
