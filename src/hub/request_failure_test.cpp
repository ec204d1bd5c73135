/*
 * Fixes the wording and the contents of request failures at three levels: the text of each kind,
 * the full message of a failure written out by hand, and the values that the builder functions
 * produce. Because the message tests use hand-written failures, a mistake in a builder shows up
 * only in the last test.
 */
#include "hub/request_failure.h"

#include <gtest/gtest.h>

namespace rr::hub {
namespace {

using Kind = TransportFailureKind;

// The capitals follow no single pattern ("Bad URL", "Dns Failed", "Malformed proxy"), so every
// text is spelled out instead of being derived from the kind's name. A new kind needs its own row
// here, as the loop covers only what is listed.
TEST(RequestFailure, KindTexts) {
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
  for (const auto& [kind, text] : cases) EXPECT_EQ(transport_failure_text(kind), text);
}

TEST(RequestFailure, Texts) {
  const struct {
    RequestFailure failure;
    std::string_view text;
  } cases[] = {
      // transport failures: the kind, then the detail and the cause that are not empty
      {{"https://h/f", TransportFailure{Kind::too_many_redirects, "reached max redirects (5)", ""}},
       "https://h/f: Too Many Redirects: reached max redirects (5)"},
      {{"https://h/f", TransportFailure{Kind::bad_url, "Bad redirection: ht!tp://", ""}},
       "https://h/f: Bad URL: Bad redirection: ht!tp://"},
      {{"https://h/f", TransportFailure{Kind::dns_failed, "", "Could not resolve host: h"}},
       "https://h/f: Dns Failed: Could not resolve host: h"},
      {{"https://h/f", TransportFailure{Kind::bad_header, "bad line", "cause"}}, "https://h/f: Bad Header: bad line: cause"},
      {{"https://h/f", TransportFailure{Kind::network_error, "", ""}}, "https://h/f: Network Error"},
      // status failures: the first URL only when redirects were followed
      {{"https://h/f", StatusFailure{404, std::nullopt}}, "https://h/f: status code 404"},
      {{"https://cdn/x", StatusFailure{503, "https://h/f"}}, "https://cdn/x: status code 503 (redirected from https://h/f)"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_failure_text(c.failure), c.text);
}

// Arguments left out of transport_failure must come out as empty strings, and a cause can be given
// without a detail by passing "" in its place. The redirect builders are compared with plain
// transport failures, which pins both the kind they choose and their detail text.
TEST(RequestFailure, ConstructorsNameOnlyWhatTheyCarry) {
  // The failures are compared as values, not as messages, so a text stored as detail instead of
  // cause is caught although both would print alike.
  const struct {
    RequestFailure built;
    RequestFailure expected;
  } cases[] = {
      {transport_failure("https://h/f", Kind::bad_status), {"https://h/f", TransportFailure{Kind::bad_status, "", ""}}},
      {transport_failure("https://h/f", Kind::bad_url, "Bad redirection: x"),
       {"https://h/f", TransportFailure{Kind::bad_url, "Bad redirection: x", ""}}},
      {transport_failure("https://h/f", Kind::dns_failed, "", "no host"),
       {"https://h/f", TransportFailure{Kind::dns_failed, "", "no host"}}},
      {too_many_redirects("https://h/f", 10),
       {"https://h/f", TransportFailure{Kind::too_many_redirects, "reached max redirects (10)", ""}}},
      {insecure_redirect("https://h/f", "http://cdn/x"),
       {"https://h/f", TransportFailure{Kind::bad_url, "Insecure redirection: http://cdn/x", ""}}},
      {status_failure("https://h/f", 404, std::nullopt), {"https://h/f", StatusFailure{404, std::nullopt}}},
      {status_failure("https://cdn/x", 503, "https://h/f"), {"https://cdn/x", StatusFailure{503, "https://h/f"}}},
  };
  // On a mismatch the expected failure's message is printed to show which row it was.
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << request_failure_text(c.expected);
}

}  // namespace
}  // namespace rr::hub
