#include "hub/request_failure.h"

#include <string>

#include "base/internal_failure.h"

namespace rr::model {

std::string_view transport_failure_text(TransportFailure kind) {
  switch (kind) {
    case TransportFailure::bad_url: return "Bad URL";
    case TransportFailure::unknown_scheme: return "Unknown Scheme";
    case TransportFailure::dns_failed: return "Dns Failed";
    case TransportFailure::connection_failed: return "Connection Failed";
    case TransportFailure::too_many_redirects: return "Too Many Redirects";
    case TransportFailure::bad_status: return "Bad Status";
    case TransportFailure::bad_header: return "Bad Header";
    case TransportFailure::network_error: return "Network Error";
    case TransportFailure::malformed_proxy: return "Malformed proxy";
    case TransportFailure::proxy_connect_failed: return "Proxy failed to connect";
    case TransportFailure::proxy_credentials_refused: return "Provided proxy credentials are incorrect";
  }
  base::internal_failure("unknown transport failure kind");
}

RequestFailure transport_failure(std::string_view url, TransportFailure kind, std::string_view detail,
                                 std::string_view cause) {
  std::string text(url);
  text += ": ";
  text += transport_failure_text(kind);
  for (std::string_view part : {detail, cause}) {
    if (part.empty()) continue;
    text += ": ";
    text += part;
  }
  return {std::move(text)};
}

RequestFailure status_failure(std::string_view url, long status, std::optional<std::string_view> first_url) {
  std::string text(url);
  text += ": status code ";
  text += std::to_string(status);
  if (first_url) {
    text += " (redirected from ";
    text += *first_url;
    text += ")";
  }
  return {std::move(text)};
}

}  // namespace rr::model
