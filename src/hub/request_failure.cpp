/*
 * Builds Hub request failures and renders them as one-line messages. The builder functions store a
 * URL together with either a status or a transport reason, and the text is put together only when
 * request_failure_text is called, which picks the format from the reason held. Redirect problems
 * have no reason type of their own: they are transport failures with a prepared detail text.
 */
#include "hub/request_failure.h"

#include <utility>

#include "base/internal_failure.h"

namespace rr::hub {
namespace {

std::string status_text(const std::string& url, const StatusFailure& failure) {
  std::string text = url + ": status code " + std::to_string(failure.status);
  if (failure.redirected_from) text += " (redirected from " + *failure.redirected_from + ")";
  return text;
}

std::string transport_text(const std::string& url, const TransportFailure& failure) {
  std::string text = url + ": ";
  text += transport_failure_text(failure.kind);
  // Pointers avoid copying the strings, and the order of the list is the order in the message:
  // detail, then cause.
  for (const std::string* part : {&failure.detail, &failure.cause}) {
    if (part->empty()) continue;
    text += ": ";
    text += *part;
  }
  return text;
}

}  // namespace

RequestFailure transport_failure(std::string url, TransportFailureKind kind, std::string detail, std::string cause) {
  return {std::move(url), TransportFailure{kind, std::move(detail), std::move(cause)}};
}

// The limit is not known here; reached is only printed, so 10 gives "reached max redirects (10)".
RequestFailure too_many_redirects(std::string url, int reached) {
  return transport_failure(std::move(url), TransportFailureKind::too_many_redirects,
                           "reached max redirects (" + std::to_string(reached) + ")");
}

// Shares the bad_url kind with malformed addresses, so only the detail text tells the two apart.
// The location is quoted as passed in.
RequestFailure insecure_redirect(std::string url, std::string_view location) {
  return transport_failure(std::move(url), TransportFailureKind::bad_url,
                           "Insecure redirection: " + std::string(location));
}

// The url is the one that gave the status; redirected_from stays nullopt when no redirect led
// there, and the message then has no parenthesis.
RequestFailure status_failure(std::string url, long status, std::optional<std::string> redirected_from) {
  return {std::move(url), StatusFailure{status, std::move(redirected_from)}};
}

std::string_view transport_failure_text(TransportFailureKind kind) {
  // There is no default case, so compilers that check switches over enums can report a kind
  // without a text. A value outside the listed kinds falls through to the internal failure below.
  switch (kind) {
    case TransportFailureKind::bad_url: return "Bad URL";
    case TransportFailureKind::unknown_scheme: return "Unknown Scheme";
    case TransportFailureKind::dns_failed: return "Dns Failed";
    case TransportFailureKind::connection_failed: return "Connection Failed";
    case TransportFailureKind::too_many_redirects: return "Too Many Redirects";
    case TransportFailureKind::bad_status: return "Bad Status";
    case TransportFailureKind::bad_header: return "Bad Header";
    case TransportFailureKind::network_error: return "Network Error";
    case TransportFailureKind::malformed_proxy: return "Malformed proxy";
    case TransportFailureKind::proxy_connect_failed: return "Proxy failed to connect";
    case TransportFailureKind::proxy_credentials_refused: return "Provided proxy credentials are incorrect";
  }
  base::internal_failure("unknown TransportFailureKind");
}

std::string request_failure_text(const RequestFailure& failure) {
  if (const auto* status = std::get_if<StatusFailure>(&failure.reason)) return status_text(failure.url, *status);
  // std::get throws if the reason holds another alternative, so a new reason type needs its own
  // branch before this line.
  return transport_text(failure.url, std::get<TransportFailure>(failure.reason));
}

}  // namespace rr::hub
