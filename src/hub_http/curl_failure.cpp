#include "hub_http/curl_failure.h"

namespace rr::hub_http {
namespace {

// CURLE_TOO_LARGE, which headers before libcurl 8.6 lack; the number is the
// library's, whichever headers the program was built with.
constexpr auto kCurlTooLarge = static_cast<CURLcode>(100);
#if LIBCURL_VERSION_NUM >= 0x080600
static_assert(kCurlTooLarge == CURLE_TOO_LARGE);
#endif

RequestErrorKind classify_proxy_error(CURLproxycode error) {
  switch (error) {
    case CURLPX_USER_REJECTED:
    case CURLPX_NO_AUTH: return RequestErrorKind::proxy_credentials_refused;
    case CURLPX_LONG_HOSTNAME:
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD: return RequestErrorKind::malformed_proxy;
    default: return RequestErrorKind::proxy_connect_failed;
  }
}

// A reply that libcurl refused while reading its header block.
FailureClass malformed_head(const TransferFacts& facts, std::string_view detail = {}) {
  return {facts.status_line_seen ? RequestErrorKind::bad_header : RequestErrorKind::bad_status, detail};
}

}  // namespace

FailureClass classify_transfer_failure(const TransferFacts& facts) {
  // No socket (too many open files, say): no connection was tried, to a proxy or not.
  if (facts.socket_error != 0) return {RequestErrorKind::connection_failed};
  if (facts.through_proxy && facts.proxy_connect_status >= 300)
    return {facts.proxy_connect_status == 407 ? RequestErrorKind::proxy_credentials_refused
                                              : RequestErrorKind::proxy_connect_failed};
  bool reading_head = facts.request_sent && !facts.head_complete;
  // libcurl's answer to a header line longer than its buffer: CURLE_OUT_OF_MEMORY
  // before 8.6, CURLE_TOO_LARGE since.
  if (reading_head && (facts.code == CURLE_OUT_OF_MEMORY || facts.code == kCurlTooLarge))
    return malformed_head(facts, "line too long");
  switch (facts.code) {
    case CURLE_PROXY: return {classify_proxy_error(facts.proxy_error)};
    case CURLE_COULDNT_RESOLVE_PROXY: return {RequestErrorKind::proxy_connect_failed};
    case CURLE_COULDNT_RESOLVE_HOST: return {RequestErrorKind::dns_failed};
    case CURLE_COULDNT_CONNECT:
      return {facts.through_proxy ? RequestErrorKind::proxy_connect_failed : RequestErrorKind::connection_failed};
    case CURLE_OPERATION_TIMEDOUT:
      // Only connection attempts have a time limit. Through a proxy, the attempt is
      // the proxy's until it has answered the tunnel request.
      if (facts.through_proxy && facts.proxy_connect_status == 0) return {RequestErrorKind::proxy_connect_failed};
      return {RequestErrorKind::connection_failed};
    case CURLE_URL_MALFORMAT: return {RequestErrorKind::bad_url};
    case CURLE_UNSUPPORTED_PROTOCOL:
      // After the request went out, this is libcurl refusing a reply that is no HTTP/1.x.
      if (reading_head) return malformed_head(facts);
      return {RequestErrorKind::unknown_scheme};
    case CURLE_WEIRD_SERVER_REPLY: return malformed_head(facts);
    default: return {RequestErrorKind::network_error};
  }
}

}  // namespace rr::hub_http
