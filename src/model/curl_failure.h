#pragma once
// Which transport failure a transfer that libcurl ended with an error is.

#include <curl/curl.h>

#include "model/request_failure.h"

namespace rr::model {

/// What is known of a transfer that libcurl ended with an error.
struct TransferFacts {
  CURLcode code = CURLE_OK;
  bool through_proxy = false;
  long proxy_connect_status = 0;         // the proxy's reply to CONNECT, 0 when none came
  CURLproxycode proxy_error = CURLPX_OK;  // libcurl's detail of a CURLE_PROXY failure
  bool request_sent = false;
  bool status_line_seen = false;         // of the reply to the request itself
};

/// The kind of failure that `facts` describe.
[[nodiscard]] TransportFailure classify_transfer_failure(const TransferFacts& facts);

}  // namespace rr::model
