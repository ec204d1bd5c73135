#include "hub_http/probe.h"

#include <optional>
#include <utility>
#include <variant>

#include "base/internal_failure.h"
#include "net/location.h"
#include "net/url_text.h"

namespace rr::hub_http {

ProbeResult probe(HeadGet& unfollowed, const std::string& url, const net::HeaderFields& headers) {
  std::string request_url = url;
  for (int followed = 0;; ++followed) {
    HeadResult result = unfollowed.get_head(request_url, headers);
    if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
    net::ReplyHead& head = std::get<net::ReplyHead>(result);
    const auto location = head.header("Location");
    RedirectOutcome outcome = redirect_outcome(kProbeRedirects, head.status, followed, request_url, location);
    switch (outcome.kind) {
      case RedirectOutcome::Kind::hand_back: {
        if (outcome.target.empty()) return ProbeReply{std::move(head), std::nullopt};
        // Credentials never leave the origin they were given for.
        const bool same_origin = net::same_origin(outcome.target, request_url);
        Request content{std::move(outcome.target),
                        same_origin ? headers : headers_for_redirect(kDownloadRedirects, headers)};
        return ProbeReply{std::move(head), std::move(content)};
      }
      case RedirectOutcome::Kind::follow: request_url = std::move(outcome.target); continue;
      case RedirectOutcome::Kind::too_many: return RequestError::too_many_redirects(request_url, outcome.reached);
      case RedirectOutcome::Kind::bad_location: return RequestError::bad_redirect(request_url, outcome.target);
      case RedirectOutcome::Kind::insecure: return RequestError::insecure_redirect(request_url, outcome.target);
    }
    base::internal_failure("unknown RedirectOutcome::Kind");
  }
}

ContentHead content_head(const ProbeReply& probed, HeadGet& followed) {
  if (!net::is_redirect_status(probed.head.status)) return probed.head;
  // The content lives elsewhere (the Hub's CDN); its size comes from there.
  if (!probed.head.header("Location")) return LocationFault::missing;
  if (!probed.content_request) return LocationFault::unusable;
  const Request& request = *probed.content_request;
  HeadResult head = followed.get_head(request.url, request.headers);
  if (auto* failure = std::get_if<RequestError>(&head)) return std::move(*failure);
  return std::get<net::ReplyHead>(std::move(head));
}

}  // namespace rr::hub_http
