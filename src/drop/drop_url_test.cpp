#include "drop/drop_url.h"

#include <string>

#include <gtest/gtest.h>

namespace rr::drop {
namespace {

// The URL's text, or "(none)".
std::string text_of(const std::optional<base::SecretText>& url) { return url ? std::string(url->view()) : "(none)"; }

// A percent sign is itself encoded, so text that already looks encoded is not passed through:
// "%2E" becomes "%252E". Dots are replaced only when they make up the whole value, which is why
// "./" gives ".%2F" and "..." is unchanged.
TEST(AppendPathSegment, KeepsUnreservedBytesAndEncodesTheRest) {
  // The control-byte case gives its length of 5 explicitly, because a string_view made from the
  // literal alone would end at the leading NUL and be empty.
  const struct {
    std::string_view value;
    std::string_view encoded;
  } cases[] = {
      {"", ""},
      {"ABCxyz019-._~", "ABCxyz019-._~"},
      {"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"./", ".%2F"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"100%", "100%25"},
      {"%2E", "%252E"},
      {"a b", "a%20b"},
      {"\\:@;=&+,$!'()*[]{}<>\"`|^", "%5C%3A%40%3B%3D%26%2B%2C%24%21%27%28%29%2A%5B%5D%7B%7D%3C%3E%22%60%7C%5E"},
      {"\xc3\xa9", "%C3%A9"},
      {"\xff\xfe", "%FF%FE"},  // not UTF-8: encoded byte by byte all the same
      {std::string_view("\0\t\n\r\x7f", 5), "%00%09%0A%0D%7F"},
  };
  for (const auto& c : cases) {
    base::SecretText url;
    append_path_segment(url, c.value);
    // The value is printed through PrintToString so that control and non-ASCII bytes stay readable
    // in a failure message.
    EXPECT_EQ(url.view(), c.encoded) << testing::PrintToString(c.value);
  }
}

// Whatever the two values hold, the result keeps the base as its prefix and has one separating
// "/". An empty code still takes its place, giving "drop//0xAbC", so the address never moves into
// the code's position; an empty address leaves a trailing "/".
TEST(ComposeRequestUrl, AppendsCodeAndAddressAsOneSegmentEach) {
  const std::string_view base = "http://10.77.0.1:8000/v1/drop/";
  const struct {
    std::string_view code, address, url;
  } cases[] = {
      {"CODE-1_a", "0xAbC", "http://10.77.0.1:8000/v1/drop/CODE-1_a/0xAbC"},
      {"", "0xAbC", "http://10.77.0.1:8000/v1/drop//0xAbC"},
      {"CODE", "", "http://10.77.0.1:8000/v1/drop/CODE/"},
      {"..", ".", "http://10.77.0.1:8000/v1/drop/%2E%2E/%2E"},
      {"//evil.example:1/x", "a", "http://10.77.0.1:8000/v1/drop/%2F%2Fevil.example%3A1%2Fx/a"},
      {"http://evil.example/", "a", "http://10.77.0.1:8000/v1/drop/http%3A%2F%2Fevil.example%2F/a"},
      {"user:pw@", "a", "http://10.77.0.1:8000/v1/drop/user%3Apw%40/a"},
      {"c?q=1#f", "a b", "http://10.77.0.1:8000/v1/drop/c%3Fq%3D1%23f/a%20b"},
      {".", "x", "http://10.77.0.1:8000/v1/drop/%2E/x"},
      {"100%", "%2e%2E", "http://10.77.0.1:8000/v1/drop/100%25/%252e%252E"},
      {" lead trail ", "a\tb", "http://10.77.0.1:8000/v1/drop/%20lead%20trail%20/a%09b"},
      {"//127.0.0.1:99999/x", "@evil", "http://10.77.0.1:8000/v1/drop/%2F%2F127.0.0.1%3A99999%2Fx/%40evil"},
      {"http://evil.example/", "u:p@h", "http://10.77.0.1:8000/v1/drop/http%3A%2F%2Fevil.example%2F/u%3Ap%40h"},
      {"", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
       "http://10.77.0.1:8000/v1/drop//0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
      {"MYCODE", "", "http://10.77.0.1:8000/v1/drop/MYCODE/"},
      {"\x01\x1f\x7f", "\\", "http://10.77.0.1:8000/v1/drop/%01%1F%7F/%5C"},
      {"-._~AZaz09", "ok", "http://10.77.0.1:8000/v1/drop/-._~AZaz09/ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(compose_request_url(base, c.code, c.address)), c.url) << c.code;
}

// Each base breaks one condition: no text, no scheme, a port above 65535, no final "/", a bare "?"
// or "#", a scheme other than http and https, and an unclosed IPv6 bracket.
TEST(ComposeRequestUrl, RefusesABaseThatCannotTakeTheSegments) {
  for (std::string_view base : {"", "10.77.0.1:8000/v1/drop/", "http://10.77.0.1:99999/v1/drop/",
                                "http://10.77.0.1:8000/v1/drop", "http://10.77.0.1:8000/v1/drop/?",
                                "http://10.77.0.1:8000/v1/drop/#", "ftp://10.77.0.1/v1/drop/", "http://[::1/v1/drop/"})
    EXPECT_EQ(text_of(compose_request_url(base, "CODE", "0xAbC")), "(none)") << base;
  // The counterpart to the refusals: https with a host name and no port is accepted.
  EXPECT_EQ(text_of(compose_request_url("https://drop.example/v1/drop/", "C", "A")),
            "https://drop.example/v1/drop/C/A");
}

TEST(ServiceBaseUrl, IsUsableAsBuilt) {
  auto url = compose_request_url(service_base_url(), "CODE", "0xAbC");
  // Must be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->view(), std::string(service_base_url()) + "CODE/0xAbC");
  // Stricter than compose_request_url, which also takes https: a build configured with an https
  // base fails here.
  EXPECT_TRUE(service_base_url().starts_with("http://"));
}

}  // namespace
}  // namespace rr::drop
