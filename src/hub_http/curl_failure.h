#pragma once
// Which transport failure a transfer that libcurl ended with an error is.

#include <string_view>

#include <curl/curl.h>

#include "hub_http/request_error.h"

namespace rr::hub_http {

/// What is known of a transfer that libcurl ended with an error.
struct TransferFacts {
  CURLcode code = CURLE_OK;
  bool through_proxy = false;
  long proxy_connect_status = 0;          // the proxy's reply to CONNECT, 0 when none came
  CURLproxycode proxy_error = CURLPX_OK;  // libcurl's detail of a CURLE_PROXY failure
  bool request_sent = false;
  bool status_line_seen = false;  // of the reply to the request itself
  bool head_complete = false;     // its header block has ended
  int socket_error = 0;           // errno of a socket that could not be opened, 0 when none
};

/// The kind of a failed transfer, with what libcurl's own text leaves unsaid.
struct FailureClass {
  RequestErrorKind kind;
  std::string_view detail{};  // empty when libcurl's text says it all

  friend bool operator==(const FailureClass&, const FailureClass&) = default;
};

[[nodiscard]] FailureClass classify_transfer_failure(const TransferFacts& facts);

}  // namespace rr::hub_http
