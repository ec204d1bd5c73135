/*
 * Table tests for the text side of HTTP/1.x heads: reading status lines, reading header lines, and
 * writing request header lines. In the two parsing tables, nullopt marks a line that must be
 * refused as a whole.
 */
#include "hub/header_fields.h"

#include <gtest/gtest.h>

namespace rr::model {
namespace {

// The status must be exactly three digits after a single space and not start with 0, so 999 passes
// while 20, 2000 and 099 do not. The reason phrase may be missing or hold non-ASCII bytes, but a
// control byte in it spoils the line.
TEST(HeaderFields, ParsesStatusLines) {
  const struct {
    std::string_view line;
    std::optional<long> status;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.0 404 Not Found", 404},
      {"HTTP/1.1 302", 302},
      {"HTTP/1.1 302 ", 302},
      {"HTTP/1.1 206 Partial \xc3\xa9", 206},
      {"HTTP/1.1 999 Odd", 999},
      {"HTTP/1.1 20 OK", std::nullopt},
      {"HTTP/1.1 2000 OK", std::nullopt},
      {"HTTP/1.1 2x0 OK", std::nullopt},
      {"HTTP/1.1 099 Low", std::nullopt},
      {"HTTP/1.1  200 OK", std::nullopt},
      {"HTTP/2 200", std::nullopt},
      {"HTTP/1.x 200 OK", std::nullopt},
      {"http/1.1 200 OK", std::nullopt},
      {"HTTP/1.1 200 O\x01K", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_status_line(c.line), c.status) << testing::PrintToString(c.line);
}

// The first colon ends the name, so "X-Colon: a:b" yields "a:b", and spaces and tabs around the
// value are trimmed while inner ones stay. A line starting with a space or tab is refused, not
// joined to the field before it.
TEST(HeaderFields, ParsesHeaderLines) {
  // The literal "a\x01" "b" is split because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  const struct {
    std::string_view line;
    std::optional<std::pair<std::string, std::string>> field;
  } cases[] = {
      {"Location: /next", std::pair{"Location", "/next"}},
      {"etag:\"abc\"", std::pair{"etag", "\"abc\""}},
      {"X-Empty:", std::pair{"X-Empty", ""}},
      {"X-Spaces: \t a b \t", std::pair{"X-Spaces", "a b"}},
      {"X-Colon: a:b", std::pair{"X-Colon", "a:b"}},
      {"X-Utf8: \xc3\xa9", std::pair{"X-Utf8", "\xc3\xa9"}},
      {"No colon here", std::nullopt},
      {": no name", std::nullopt},
      {"Bad Name: x", std::nullopt},
      {"Bad(Name): x", std::nullopt},
      {" Folded: continuation", std::nullopt},
      {"\tcontinuation", std::nullopt},
      {"X-Control: a\x01" "b", std::nullopt},
      {"X-Del: a\x7f", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto field = parse_header_line(c.line);
    // Turned into an optional pair so that a refused line and a parsed one go through the same
    // comparison.
    auto pair = field ? std::optional(std::pair{field->name, field->value}) : std::nullopt;
    EXPECT_EQ(pair, c.field) << testing::PrintToString(c.line);
  }
}

TEST(HeaderFields, WritesRequestHeaderLines) {
  EXPECT_EQ(request_header_line({"Range", "bytes=0-0"}), "Range: bytes=0-0");
  EXPECT_EQ(request_header_line({"X-Empty", ""}), "X-Empty;");
}

}  // namespace
}  // namespace rr::model
