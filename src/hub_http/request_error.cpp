#include "hub_http/request_error.h"

#include <utility>

#include "base/internal_failure.h"

namespace rr::hub_http {
namespace {

std::string status_text(const std::string& url, const StatusError& failure) {
  std::string text = url + ": status code " + std::to_string(failure.status);
  if (failure.redirected_from) text += " (redirected from " + *failure.redirected_from + ")";
  return text;
}

std::string transport_text(const std::string& url, const TransportError& failure) {
  std::string text = url + ": ";
  text += transport_error_kind_text(failure.kind);
  for (const std::string* part : {&failure.detail, &failure.cause}) {
    if (part->empty()) continue;
    text += ": ";
    text += *part;
  }
  return text;
}

}  // namespace

RequestError RequestError::transport(std::string url, TransportErrorKind kind, std::string detail, std::string cause) {
  return {std::move(url), TransportError{kind, std::move(detail), std::move(cause)}};
}

RequestError RequestError::too_many_redirects(std::string url, int reached) {
  return RequestError::transport(std::move(url), TransportErrorKind::too_many_redirects,
                                 "reached max redirects (" + std::to_string(reached) + ")");
}

RequestError RequestError::bad_redirect(std::string url, std::string_view location) {
  return RequestError::transport(std::move(url), TransportErrorKind::bad_redirect,
                                 "Bad redirection: " + std::string(location));
}

RequestError RequestError::insecure_redirect(std::string url, std::string_view location) {
  return RequestError::transport(std::move(url), TransportErrorKind::bad_url,
                                 "Insecure redirection: " + std::string(location));
}

RequestError RequestError::status(std::string url, long status, std::optional<std::string> redirected_from) {
  return {std::move(url), StatusError{status, std::move(redirected_from)}};
}

std::string_view transport_error_kind_text(TransportErrorKind kind) {
  switch (kind) {
    case TransportErrorKind::bad_url: return "Bad URL";
    case TransportErrorKind::bad_redirect: return "Bad URL";
    case TransportErrorKind::unknown_scheme: return "Unknown Scheme";
    case TransportErrorKind::dns_failed: return "Dns Failed";
    case TransportErrorKind::connection_failed: return "Connection Failed";
    case TransportErrorKind::too_many_redirects: return "Too Many Redirects";
    case TransportErrorKind::bad_status: return "Bad Status";
    case TransportErrorKind::bad_header: return "Bad Header";
    case TransportErrorKind::network_error: return "Network Error";
    case TransportErrorKind::malformed_proxy: return "Malformed proxy";
    case TransportErrorKind::proxy_connect_failed: return "Proxy failed to connect";
    case TransportErrorKind::proxy_credentials_refused: return "Provided proxy credentials are incorrect";
  }
  base::internal_failure("unknown TransportErrorKind");
}

std::string request_error_text(const RequestError& failure) {
  if (const auto* status = std::get_if<StatusError>(&failure.reason)) return status_text(failure.url, *status);
  return transport_text(failure.url, std::get<TransportError>(failure.reason));
}

}  // namespace rr::hub_http
