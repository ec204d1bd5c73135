/*
 * Checks the text of each error kind with a table of errors, each made by the factory of its kind
 * and paired with the kind and the exact text expected. One loop compares both for every row. A
 * new kind needs a row here as well as a case in the text function, since the table is written by
 * hand and does not notice a missing one.
 */
#include "hub_http/request_error.h"

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

using Kind = RequestErrorKind;

TEST(RequestError, EachKindHasItsText) {
  const std::string url = "https://h/f";
  // The rows are built in place from factory results, because the constructor of RequestError is
  // private.
  const struct {
    RequestError failure;
    Kind kind;
    // A view is enough here: it points at a string literal, which outlives the table.
    std::string_view text;
  } cases[] = {
      // a status failure: the first URL only when redirects were followed
      {RequestError::status(url, 404, std::nullopt), Kind::status, "https://h/f: status code 404"},
      {RequestError::status("https://cdn/x", 503, url), Kind::status,
       "https://cdn/x: status code 503 (redirected from https://h/f)"},
      // the redirects refused
      {RequestError::bad_redirect(url, "ht!tp://"), Kind::bad_redirect,
       "https://h/f: Bad URL: Bad redirection: ht!tp://"},
      {RequestError::insecure_redirect(url, "http://cdn/x"), Kind::insecure_redirect,
       "https://h/f: Bad URL: Insecure redirection: http://cdn/x"},
      {RequestError::too_many_redirects(url, 5), Kind::too_many_redirects,
       "https://h/f: Too Many Redirects: reached max redirects (5)"},
      {RequestError::too_many_redirects(url, 10), Kind::too_many_redirects,
       "https://h/f: Too Many Redirects: reached max redirects (10)"},
      // transport failures: the kind, then the detail and the cause that are not empty
      {RequestError::transport(url, Kind::bad_url), Kind::bad_url, "https://h/f: Bad URL"},
      {RequestError::transport(url, Kind::unknown_scheme, "", "Protocol \"ftp\" not supported"), Kind::unknown_scheme,
       "https://h/f: Unknown Scheme: Protocol \"ftp\" not supported"},
      {RequestError::transport(url, Kind::dns_failed, "", "Could not resolve host: h"), Kind::dns_failed,
       "https://h/f: Dns Failed: Could not resolve host: h"},
      {RequestError::transport(url, Kind::connection_failed), Kind::connection_failed,
       "https://h/f: Connection Failed"},
      {RequestError::transport(url, Kind::bad_status, "line too long", "Out of memory"), Kind::bad_status,
       "https://h/f: Bad Status: line too long: Out of memory"},
      {RequestError::transport(url, Kind::bad_header, "bad line", ""), Kind::bad_header,
       "https://h/f: Bad Header: bad line"},
      {RequestError::transport(url, Kind::network_error), Kind::network_error, "https://h/f: Network Error"},
      {RequestError::transport(url, Kind::malformed_proxy), Kind::malformed_proxy, "https://h/f: Malformed proxy"},
      {RequestError::transport(url, Kind::proxy_connect_failed), Kind::proxy_connect_failed,
       "https://h/f: Proxy failed to connect"},
      {RequestError::transport(url, Kind::proxy_credentials_refused), Kind::proxy_credentials_refused,
       "https://h/f: Provided proxy credentials are incorrect"},
  };
  for (const auto& c : cases) {
    // The expected text is added to the message because a failed comparison of kinds would not
    // tell which row it came from.
    EXPECT_EQ(c.failure.kind, c.kind) << c.text;
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(request_error_text(c.failure), c.text);
  }
}

}  // namespace
}  // namespace rr::hub_http
