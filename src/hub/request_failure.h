#pragma once
// The texts of failed Hub requests: a reply with a failure status, or a transport
// failure of one of a closed set of kinds.

#include <optional>
#include <string_view>

#include "hub/hub_http.h"

namespace rr::model {

enum class TransportFailure {
  bad_url,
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

/// The text of `kind`, e.g. "Dns Failed".
[[nodiscard]] std::string_view transport_failure_text(TransportFailure kind);

/// "<url>: <kind text>", then ": <detail>" and ": <cause>" for those that are not empty.
[[nodiscard]] RequestFailure transport_failure(std::string_view url, TransportFailure kind,
                                               std::string_view detail, std::string_view cause);

/// "<url>: status code <status>", then " (redirected from <first_url>)" when the
/// reply came after redirects.
[[nodiscard]] RequestFailure status_failure(std::string_view url, long status,
                                            std::optional<std::string_view> first_url);

}  // namespace rr::model
