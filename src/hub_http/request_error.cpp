/*
 * Builds the value that describes a failed request and turns it into the text shown for it. Each
 * factory fills the fields that its kind uses, and the text function later picks the wording and
 * the fields by that kind. Status failures are worded on their own, while the other kinds share a
 * helper that appends the optional parts. The redirect factories keep the location or the count in
 * the detail field, so its meaning depends on the kind.
 */
#include "hub_http/request_error.h"

#include <utility>

#include "base/internal_failure.h"

namespace rr::hub_http {
namespace {

// "<url>: <kind text>", then ": <detail>" and ": <cause>" for those that are not empty.
std::string transport_text(const RequestError& error, std::string_view kind_text, const std::string& detail) {
  std::string text = error.url + ": ";
  text += kind_text;
  // Pointers spare a copy of both strings. The order is fixed: with detail "line too long" and
  // cause "Out of memory" the text ends in ": line too long: Out of memory".
  for (const std::string* part : {&detail, &error.cause}) {
    if (part->empty()) continue;
    text += ": ";
    text += *part;
  }
  return text;
}

}  // namespace

RequestError::RequestError(RequestErrorKind error_kind, std::string error_url, std::string error_detail,
                           std::string error_cause)
    : kind(error_kind), url(std::move(error_url)), detail(std::move(error_detail)), cause(std::move(error_cause)) {}

RequestError RequestError::status(std::string url, long status, std::optional<std::string> redirected_from) {
  RequestError error(RequestErrorKind::status, std::move(url));
  error.status_code = status;
  error.redirected_from = std::move(redirected_from);
  return error;
}

RequestError RequestError::transport(std::string url, RequestErrorKind kind, std::string detail, std::string cause) {
  // These four kinds need fields that only their own factories fill; a status error made here
  // would read "status code 0".
  RR_ASSERT(kind != RequestErrorKind::status && kind != RequestErrorKind::bad_redirect &&
            kind != RequestErrorKind::insecure_redirect && kind != RequestErrorKind::too_many_redirects);
  return {kind, std::move(url), std::move(detail), std::move(cause)};
}

RequestError RequestError::bad_redirect(std::string url, std::string_view location) {
  return {RequestErrorKind::bad_redirect, std::move(url), std::string(location)};
}

RequestError RequestError::insecure_redirect(std::string url, std::string_view location) {
  return {RequestErrorKind::insecure_redirect, std::move(url), std::string(location)};
}

RequestError RequestError::too_many_redirects(std::string url, int reached) {
  return {RequestErrorKind::too_many_redirects, std::move(url), std::to_string(reached)};
}

std::string request_error_text(const RequestError& error) {
  switch (error.kind) {
    case RequestErrorKind::status: {
      // Detail and cause play no part in a status text.
      std::string text = error.url + ": status code " + std::to_string(error.status_code);
      if (error.redirected_from) text += " (redirected from " + *error.redirected_from + ")";
      return text;
    }
    case RequestErrorKind::bad_url: return transport_text(error, "Bad URL", error.detail);
    // The prefix makes this part non-empty, so "Bad redirection: " is shown even for an empty
    // location.
    case RequestErrorKind::bad_redirect: return transport_text(error, "Bad URL", "Bad redirection: " + error.detail);
    case RequestErrorKind::insecure_redirect:
      return transport_text(error, "Bad URL", "Insecure redirection: " + error.detail);
    case RequestErrorKind::too_many_redirects:
      return transport_text(error, "Too Many Redirects", "reached max redirects (" + error.detail + ")");
    case RequestErrorKind::unknown_scheme: return transport_text(error, "Unknown Scheme", error.detail);
    case RequestErrorKind::dns_failed: return transport_text(error, "Dns Failed", error.detail);
    case RequestErrorKind::connection_failed: return transport_text(error, "Connection Failed", error.detail);
    case RequestErrorKind::bad_status: return transport_text(error, "Bad Status", error.detail);
    case RequestErrorKind::bad_header: return transport_text(error, "Bad Header", error.detail);
    case RequestErrorKind::network_error: return transport_text(error, "Network Error", error.detail);
    case RequestErrorKind::malformed_proxy: return transport_text(error, "Malformed proxy", error.detail);
    case RequestErrorKind::proxy_connect_failed: return transport_text(error, "Proxy failed to connect", error.detail);
    case RequestErrorKind::proxy_credentials_refused:
      return transport_text(error, "Provided proxy credentials are incorrect", error.detail);
  }
  // Each named kind has returned by now, so only a value outside the enumeration gets here.
  base::internal_failure("unknown RequestErrorKind");
}

}  // namespace rr::hub_http
