#include "hub/request_failure.h"

#include <gtest/gtest.h>

namespace rr::model {
namespace {

TEST(RequestFailure, KindTexts) {
  const std::pair<TransportFailure, std::string_view> cases[] = {
      {TransportFailure::bad_url, "Bad URL"},
      {TransportFailure::unknown_scheme, "Unknown Scheme"},
      {TransportFailure::dns_failed, "Dns Failed"},
      {TransportFailure::connection_failed, "Connection Failed"},
      {TransportFailure::too_many_redirects, "Too Many Redirects"},
      {TransportFailure::bad_status, "Bad Status"},
      {TransportFailure::bad_header, "Bad Header"},
      {TransportFailure::network_error, "Network Error"},
      {TransportFailure::malformed_proxy, "Malformed proxy"},
      {TransportFailure::proxy_connect_failed, "Proxy failed to connect"},
      {TransportFailure::proxy_credentials_refused, "Provided proxy credentials are incorrect"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(transport_failure_text(kind), text);
}

TEST(RequestFailure, TransportFailureTexts) {
  const struct {
    TransportFailure kind;
    std::string_view detail, cause, text;
  } cases[] = {
      {TransportFailure::too_many_redirects, "reached max redirects (5)", "",
       "https://h/f: Too Many Redirects: reached max redirects (5)"},
      {TransportFailure::bad_url, "Bad redirection: ht!tp://", "",
       "https://h/f: Bad URL: Bad redirection: ht!tp://"},
      {TransportFailure::dns_failed, "", "Could not resolve host: h", "https://h/f: Dns Failed: Could not resolve host: h"},
      {TransportFailure::bad_header, "bad line", "cause", "https://h/f: Bad Header: bad line: cause"},
      {TransportFailure::network_error, "", "", "https://h/f: Network Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(transport_failure("https://h/f", c.kind, c.detail, c.cause).text, c.text);
}

TEST(RequestFailure, StatusFailureTexts) {
  EXPECT_EQ(status_failure("https://h/f", 404, std::nullopt).text, "https://h/f: status code 404");
  EXPECT_EQ(status_failure("https://cdn/x", 503, "https://h/f").text,
            "https://cdn/x: status code 503 (redirected from https://h/f)");
}

}  // namespace
}  // namespace rr::model
