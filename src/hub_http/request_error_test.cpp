#include "hub_http/request_error.h"

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

using Kind = TransportErrorKind;

TEST(RequestError, KindTexts) {
  const std::pair<Kind, std::string_view> cases[] = {
      {Kind::bad_url, "Bad URL"},
      {Kind::unknown_scheme, "Unknown Scheme"},
      {Kind::dns_failed, "Dns Failed"},
      {Kind::connection_failed, "Connection Failed"},
      {Kind::too_many_redirects, "Too Many Redirects"},
      {Kind::bad_status, "Bad Status"},
      {Kind::bad_header, "Bad Header"},
      {Kind::network_error, "Network Error"},
      {Kind::malformed_proxy, "Malformed proxy"},
      {Kind::proxy_connect_failed, "Proxy failed to connect"},
      {Kind::proxy_credentials_refused, "Provided proxy credentials are incorrect"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(transport_error_kind_text(kind), text);
}

TEST(RequestError, Texts) {
  const struct {
    RequestError failure;
    std::string_view text;
  } cases[] = {
      // transport failures: the kind, then the detail and the cause that are not empty
      {{"https://h/f", TransportError{Kind::too_many_redirects, "reached max redirects (5)", ""}},
       "https://h/f: Too Many Redirects: reached max redirects (5)"},
      {{"https://h/f", TransportError{Kind::bad_url, "Bad redirection: ht!tp://", ""}},
       "https://h/f: Bad URL: Bad redirection: ht!tp://"},
      {{"https://h/f", TransportError{Kind::dns_failed, "", "Could not resolve host: h"}},
       "https://h/f: Dns Failed: Could not resolve host: h"},
      {{"https://h/f", TransportError{Kind::bad_header, "bad line", "cause"}}, "https://h/f: Bad Header: bad line: cause"},
      {{"https://h/f", TransportError{Kind::network_error, "", ""}}, "https://h/f: Network Error"},
      // status failures: the first URL only when redirects were followed
      {{"https://h/f", StatusError{404, std::nullopt}}, "https://h/f: status code 404"},
      {{"https://cdn/x", StatusError{503, "https://h/f"}}, "https://cdn/x: status code 503 (redirected from https://h/f)"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_error_text(c.failure), c.text);
}

TEST(RequestError, ConstructorsNameOnlyWhatTheyCarry) {
  const struct {
    RequestError built;
    RequestError expected;
  } cases[] = {
      {RequestError::transport("https://h/f", Kind::bad_status), {"https://h/f", TransportError{Kind::bad_status, "", ""}}},
      {RequestError::transport("https://h/f", Kind::bad_url, "Bad redirection: x"),
       {"https://h/f", TransportError{Kind::bad_url, "Bad redirection: x", ""}}},
      {RequestError::transport("https://h/f", Kind::dns_failed, "", "no host"),
       {"https://h/f", TransportError{Kind::dns_failed, "", "no host"}}},
      {RequestError::too_many_redirects("https://h/f", 10),
       {"https://h/f", TransportError{Kind::too_many_redirects, "reached max redirects (10)", ""}}},
      {RequestError::insecure_redirect("https://h/f", "http://cdn/x"),
       {"https://h/f", TransportError{Kind::bad_url, "Insecure redirection: http://cdn/x", ""}}},
      {RequestError::status("https://h/f", 404, std::nullopt), {"https://h/f", StatusError{404, std::nullopt}}},
      {RequestError::status("https://cdn/x", 503, "https://h/f"), {"https://cdn/x", StatusError{503, "https://h/f"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << request_error_text(c.expected);
}

}  // namespace
}  // namespace rr::hub_http
