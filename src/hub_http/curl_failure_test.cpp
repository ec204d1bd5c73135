/*
 * Checks classify_transfer_failure as a pure function: hand-built facts go in, and the kind and
 * detail that come out are compared with the expected pair. No connection is opened and no libcurl
 * handle exists, so a state that is hard to provoke on a network, such as running out of
 * descriptors, is just a field value. Groups of rows keep one libcurl code and change a single
 * fact, which shows that the code alone does not settle the kind.
 */
#include "hub_http/curl_failure.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

// The order of the classifier's checks matters as much as its switch. With ENFILE set,
// CURLE_COULDNT_RESOLVE_PROXY gives connection_failed, because the socket error is tested first. A
// 407 from the proxy turns CURLE_RECV_ERROR into proxy_credentials_refused, while a 200 lets the
// same code reach the switch and end as network_error.
TEST(CurlFailure, ClassifiesTransferFailures) {
  using F = RequestErrorKind;
  const struct {
    // Members left out keep their defaults, so a row with only a code means a direct transfer that
    // sent nothing. Designators must follow the declaration order of TransferFacts.
    TransferFacts facts;
    // A row that gives only a kind also demands an empty detail, since the defaulted equality
    // compares both members.
    FailureClass failure;
  } cases[] = {
      {{.code = CURLE_COULDNT_RESOLVE_HOST}, {F::dns_failed}},
      {{.code = CURLE_COULDNT_CONNECT}, {F::connection_failed}},
      {{.code = CURLE_OPERATION_TIMEDOUT}, {F::connection_failed}},
      {{.code = CURLE_OPERATION_TIMEDOUT, .through_proxy = true}, {F::proxy_connect_failed}},
      {{.code = CURLE_OPERATION_TIMEDOUT, .through_proxy = true, .proxy_connect_status = 200}, {F::connection_failed}},
      {{.code = CURLE_URL_MALFORMAT}, {F::bad_url}},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL}, {F::unknown_scheme}},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL, .request_sent = true}, {F::bad_status}},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL, .request_sent = true, .status_line_seen = true}, {F::bad_header}},
      {{.code = CURLE_WEIRD_SERVER_REPLY, .request_sent = true}, {F::bad_status}},
      {{.code = CURLE_WEIRD_SERVER_REPLY, .request_sent = true, .status_line_seen = true}, {F::bad_header}},
      {{.code = CURLE_RECV_ERROR, .request_sent = true}, {F::network_error}},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL, .request_sent = true, .status_line_seen = true, .head_complete = true},
       {F::unknown_scheme}},
      {{.code = CURLE_OUT_OF_MEMORY, .request_sent = true}, {F::bad_status, "line too long"}},
      {{.code = CURLE_OUT_OF_MEMORY, .request_sent = true, .status_line_seen = true}, {F::bad_header, "line too long"}},
      {{.code = CURLE_OUT_OF_MEMORY, .request_sent = true, .status_line_seen = true, .head_complete = true},
       {F::network_error}},
      {{.code = CURLE_OUT_OF_MEMORY}, {F::network_error}},
      // libcurl 8.6 and later: CURLE_TOO_LARGE, which older headers do not name
      {{.code = static_cast<CURLcode>(100), .request_sent = true}, {F::bad_status, "line too long"}},
      {{.code = static_cast<CURLcode>(100), .request_sent = true, .status_line_seen = true},
       {F::bad_header, "line too long"}},
      {{.code = static_cast<CURLcode>(100), .request_sent = true, .status_line_seen = true, .head_complete = true},
       {F::network_error}},
      {{.code = CURLE_SEND_ERROR}, {F::network_error}},
      {{.code = CURLE_PARTIAL_FILE}, {F::network_error}},
      {{.code = CURLE_BAD_CONTENT_ENCODING}, {F::network_error}},
      {{.code = CURLE_GOT_NOTHING}, {F::network_error}},
      {{.code = CURLE_PEER_FAILED_VERIFICATION}, {F::network_error}},
      {{.code = CURLE_SSL_CONNECT_ERROR}, {F::network_error}},
      {{.code = CURLE_COULDNT_CONNECT, .socket_error = EMFILE}, {F::connection_failed}},
      // proxies
      {{.code = CURLE_COULDNT_CONNECT, .through_proxy = true, .socket_error = EMFILE}, {F::connection_failed}},
      {{.code = CURLE_COULDNT_RESOLVE_PROXY, .through_proxy = true, .socket_error = ENFILE}, {F::connection_failed}},
      {{.code = CURLE_COULDNT_CONNECT, .through_proxy = true}, {F::proxy_connect_failed}},
      {{.code = CURLE_COULDNT_RESOLVE_PROXY, .through_proxy = true}, {F::proxy_connect_failed}},
      {{.code = CURLE_RECV_ERROR, .through_proxy = true, .proxy_connect_status = 407}, {F::proxy_credentials_refused}},
      {{.code = CURLE_RECV_ERROR, .through_proxy = true, .proxy_connect_status = 403}, {F::proxy_connect_failed}},
      {{.code = CURLE_RECV_ERROR, .through_proxy = true, .proxy_connect_status = 200}, {F::network_error}},
      {{.code = CURLE_PROXY, .through_proxy = true, .proxy_error = CURLPX_USER_REJECTED},
       {F::proxy_credentials_refused}},
      {{.code = CURLE_PROXY, .through_proxy = true, .proxy_error = CURLPX_NO_AUTH}, {F::proxy_credentials_refused}},
      {{.code = CURLE_PROXY, .through_proxy = true, .proxy_error = CURLPX_LONG_HOSTNAME}, {F::malformed_proxy}},
      {{.code = CURLE_PROXY, .through_proxy = true, .proxy_error = CURLPX_REPLY_CONNECTION_REFUSED},
       {F::proxy_connect_failed}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row. The
  // streamed facts help find the row, as the loop keeps no index.
  for (const auto& c : cases)
    EXPECT_EQ(classify_transfer_failure(c.facts), c.failure)
        << curl_easy_strerror(c.facts.code) << " proxy " << c.facts.through_proxy << " connect "
        << c.facts.proxy_connect_status << " sent " << c.facts.request_sent;
}

}  // namespace
}  // namespace rr::hub_http
