#pragma once
// Failed Hub requests: a reply with a failure status, or a transport failure of one
// of a closed set of kinds; and the one text that each of them is shown as.

#include <optional>
#include <string>
#include <string_view>

namespace rr::hub_http {

/// The text of each kind follows "<url>: "; "[: <detail>]" and "[: <cause>]" stand
/// for those fields when they are not empty.
enum class RequestErrorKind {
  status,                     // "status code <status>[ (redirected from <redirected_from>)]"
  bad_url,                    // "Bad URL[: <detail>][: <cause>]"
  bad_redirect,               // "Bad URL: Bad redirection: <detail>", detail: the location
  insecure_redirect,          // "Bad URL: Insecure redirection: <detail>", detail: the location
  too_many_redirects,         // "Too Many Redirects: reached max redirects (<detail>)", detail: the count
  unknown_scheme,             // "Unknown Scheme[: <detail>][: <cause>]"
  dns_failed,                 // "Dns Failed[: <detail>][: <cause>]"
  connection_failed,          // "Connection Failed[: <detail>][: <cause>]"
  bad_status,                 // "Bad Status[: <detail>][: <cause>]"
  bad_header,                 // "Bad Header[: <detail>][: <cause>]"
  network_error,              // "Network Error[: <detail>][: <cause>]"
  malformed_proxy,            // "Malformed proxy[: <detail>][: <cause>]"
  proxy_connect_failed,       // "Proxy failed to connect[: <detail>][: <cause>]"
  proxy_credentials_refused,  // "Provided proxy credentials are incorrect[: <detail>][: <cause>]"
};

/// Why a request produced no usable reply. Made only by the factory of its kind,
/// which takes what that kind carries.
struct RequestError {
  /// A reply of `status` (400 or above) to `url`, which came after redirects from
  /// `redirected_from` when there is one.
  [[nodiscard]] static RequestError status(std::string url, long status, std::optional<std::string> redirected_from);
  /// A transfer that failed in a way of `kind` (not one of the kinds with a factory
  /// of their own); `detail` says what the kind's text leaves unsaid, `cause` is the
  /// transfer library's description of the error; either may be empty.
  [[nodiscard]] static RequestError transport(std::string url, RequestErrorKind kind, std::string detail = {},
                                              std::string cause = {});
  /// A redirect from `url` whose `location` cannot be used.
  [[nodiscard]] static RequestError bad_redirect(std::string url, std::string_view location);
  /// A redirect from `url` (https) to the plain http `location`.
  [[nodiscard]] static RequestError insecure_redirect(std::string url, std::string_view location);
  /// A redirect from `url` that would take the count past the limit; `reached` is
  /// the count the text names.
  [[nodiscard]] static RequestError too_many_redirects(std::string url, int reached);

  RequestErrorKind kind;
  std::string url;  // the URL that failed, after any redirects followed
  long status_code = 0;
  std::optional<std::string> redirected_from;  // the URL first asked for
  std::string detail;
  std::string cause;

  friend bool operator==(const RequestError&, const RequestError&) = default;

 private:
  RequestError(RequestErrorKind error_kind, std::string error_url, std::string error_detail = {},
               std::string error_cause = {});
};

/// The text of `error`, which follows "request error: ": "<url>: " and the text of
/// its kind (see RequestErrorKind).
[[nodiscard]] std::string request_error_text(const RequestError& error);

}  // namespace rr::hub_http
