#pragma once
// Failed Hub requests: a reply with a failure status, or a transport failure of one
// of a closed set of kinds; and the one text that each of them is shown as.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace rr::hub_http {

enum class TransportErrorKind {
  bad_url,
  bad_redirect,  // a redirect's location that cannot be used
  unknown_scheme,
  dns_failed,
  connection_failed,
  too_many_redirects,
  bad_status,
  bad_header,
  network_error,
  malformed_proxy,
  proxy_connect_failed,
  proxy_credentials_refused,
};

/// A reply with status 400 or above.
struct StatusError {
  long status = 0;
  std::optional<std::string> redirected_from{};  // the URL first asked for, when redirects were followed

  friend bool operator==(const StatusError&, const StatusError&) = default;
};

/// A request that got no usable reply at all.
struct TransportError {
  TransportErrorKind kind;
  std::string detail{};  // empty, or what the kind's text leaves unsaid
  std::string cause{};   // empty, or the transfer library's description of the error

  friend bool operator==(const TransportError&, const TransportError&) = default;
};

/// Why a request to `url` produced no usable reply; `url` is the one that failed,
/// after any redirects followed.
struct RequestError {
  std::string url;
  std::variant<StatusError, TransportError> reason;

  [[nodiscard]] static RequestError transport(std::string url, TransportErrorKind kind, std::string detail = {},
                                              std::string cause = {});
  /// The failure of a redirect reply that would be the `reached`th followed: one too many.
  [[nodiscard]] static RequestError too_many_redirects(std::string url, int reached);
  /// The failure of a redirect from `url` whose `location` cannot be used.
  [[nodiscard]] static RequestError bad_redirect(std::string url, std::string_view location);
  /// The failure of a redirect from `url` (https) to the plain http `location`.
  [[nodiscard]] static RequestError insecure_redirect(std::string url, std::string_view location);
  /// A reply of `status` to `url`, which came after redirects from `redirected_from`
  /// when there is one.
  [[nodiscard]] static RequestError status(std::string url, long status, std::optional<std::string> redirected_from);

  friend bool operator==(const RequestError&, const RequestError&) = default;
};

/// The text of `kind`, e.g. "Dns Failed".
[[nodiscard]] std::string_view transport_error_kind_text(TransportErrorKind kind);

/// The text of `failure`, which follows "request error: ". A status failure:
/// "<url>: status code <status>", then " (redirected from <first url>)" when it came
/// after redirects. A transport failure: "<url>: <kind text>", then ": <detail>" and
/// ": <cause>" for those that are not empty.
[[nodiscard]] std::string request_error_text(const RequestError& failure);

}  // namespace rr::hub_http
