#include "hub_http/probe.h"

#include <optional>
#include <utility>
#include <variant>

#include "base/internal_failure.h"
#include "net/location.h"

namespace rr::hub_http {

ProbeResult probe(const UnfollowedGet& get, const std::string& url, const net::HeaderFields& headers,
                  const net::RedirectPolicy& policy) {
  std::string request_url = url;
  net::HeaderFields request_headers = headers;
  for (int followed = 0;; ++followed) {
    HeadResult result = get(request_url, request_headers);
    if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
    net::ReplyHead& head = std::get<net::ReplyHead>(result);
    const auto location = head.header("Location");
    RedirectOutcome outcome = redirect_outcome(policy, head.status, followed, request_url, location);
    switch (outcome.kind) {
      case RedirectOutcome::Kind::hand_back: {
        std::optional<std::string> leads_to;
        if (!outcome.target.empty()) leads_to = std::move(outcome.target);
        return ProbeReply{std::move(head), std::move(leads_to)};
      }
      case RedirectOutcome::Kind::follow:
        request_url = std::move(outcome.target);
        request_headers = headers_for_redirect(policy, request_headers);
        continue;
      case RedirectOutcome::Kind::too_many: return RequestError::too_many_redirects(request_url, outcome.reached);
      case RedirectOutcome::Kind::bad_location: return RequestError::bad_redirect(request_url, outcome.target);
      case RedirectOutcome::Kind::insecure: return RequestError::insecure_redirect(request_url, outcome.target);
    }
    base::internal_failure("unknown RedirectOutcome::Kind");
  }
}

}  // namespace rr::hub_http
