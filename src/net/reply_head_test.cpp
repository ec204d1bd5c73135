/*
 * Follows a reply head from raw line to finished reader: first the removal of line ends, the name
 * lookup and the two line parsers on their own, then ReplyHeadReader fed whole sequences of lines.
 * The reader keeps state between lines, so its rows check the result of the last line together
 * with the head gathered so far. The other tests call functions that depend on their arguments
 * alone.
 */
#include "net/reply_head.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(ReplyHead, LineEndsAreRemovedOnce) {
  const struct {
    // At most one line end goes: "A: b\r\r\n" keeps its first "\r" and "A: b\n\n" its first "\n".
    std::string_view line, content;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK"},
      {"A: b\n", "A: b"},
      {"\r\n", ""},
      {"\n", ""},
      {"", ""},
      {"A: b\r\r\n", "A: b\r"},
      {"A: b\n\n", "A: b\n"},
      {"no end", "no end"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_line_end(c.line), c.content) << testing::PrintToString(c.line);
}

TEST(ReplyHead, LooksUpNamesIgnoringCase) {
  // Two fields match "etag" when case is ignored, and the first one, "one", must win.
  ReplyHead head{200, {{"ETag", "\"one\""}, {"x-repo-commit", "c1"}, {"etag", "\"two\""}}};
  EXPECT_EQ(head.header("etag"), "\"one\"");
  EXPECT_EQ(head.header("X-Repo-Commit"), "c1");
  EXPECT_EQ(head.header("x-linked-etag"), std::nullopt);
  // The name asked for is not trimmed, so a trailing space makes it a different name.
  EXPECT_EQ(head.header("etag "), std::nullopt);
  EXPECT_EQ(ReplyHead{}.header("etag"), std::nullopt);
}

TEST(ReplyHead, ParsesStatusLines) {
  const struct {
    std::string_view line;
    // The code is exactly three digits and at least 100: "099" is refused, while 999 passes
    // although no standard defines it. The reason may be missing or hold bytes above 0x7f, but not
    // control characters.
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

TEST(ReplyHead, ParsesHeaderLines) {
  const struct {
    std::string_view line;
    // An empty value is a valid field, unlike an empty name. Spaces and tabs are trimmed around
    // the value but kept inside it, and only the first colon separates, so "X-Colon: a:b" gives
    // "a:b". The "\x01" literal is split because "\x" takes all hexadecimal digits that follow,
    // which would make "\x01b" the single byte 0x1b.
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
      {"X-Control: a\x01"
       "b",
       std::nullopt},
      {"X-Del: a\x7f", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto field = parse_header_line(c.line);
    // HeaderField has no equality operator, so its members are compared as a pair.
    auto pair = field ? std::optional(std::pair{field->name, field->value}) : std::nullopt;
    EXPECT_EQ(pair, c.field) << testing::PrintToString(c.line);
  }
}

// Lines as libcurl hands them over, and what the reader makes of them.
TEST(ReplyHead, ReadsLineByLine) {
  const struct {
    const char* name;
    std::vector<std::string_view> lines;
    // This is the answer to the last line alone. For ignored trailers it is more although the head
    // is complete, so a caller that looks only at the latest answer would miss the end.
    HeadLine last;
    bool complete;
    // 0 when no status line is held: after "100 Continue", its empty line and "junk", the 100 has
    // already been forgotten.
    long status;
    // Fields taken before a malformed line stay in the head, as "A: b" does before the
    // continuation line " c".
    HeaderFields headers;
  } cases[] = {
      {"final reply",
       {"HTTP/1.1 200 OK\r\n", "ETag: \"a\"\r\n", "X-Empty:\r\n", "\r\n"},
       HeadLine::complete,
       true,
       200,
       {{"ETag", "\"a\""}, {"X-Empty", ""}}},
      {"bare line feeds",
       {"HTTP/1.1 302 Found\n", "Location: /b\n", "\n"},
       HeadLine::complete,
       true,
       302,
       {{"Location", "/b"}}},
      {"interim replies skipped",
       {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n", "\r\n",
        "HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 0-1/2\r\n", "\r\n"},
       HeadLine::complete,
       true,
       206,
       {{"Content-Range", "bytes 0-1/2"}}},
      {"trailers ignored", {"HTTP/1.1 200 OK\r\n", "\r\n", "X-Trailer: 1\r\n", "\r\n"}, HeadLine::more, true, 200, {}},
      {"head not ended yet", {"HTTP/1.1 200 OK\r\n", "A: b\r\n"}, HeadLine::more, false, 200, {{"A", "b"}}},
      {"malformed status line", {"HTTP/2 200\r\n"}, HeadLine::bad_status, false, 0, {}},
      {"status line after an interim reply",
       {"HTTP/1.1 100 Continue\r\n", "\r\n", "junk\r\n"},
       HeadLine::bad_status,
       false,
       0,
       {}},
      {"malformed field", {"HTTP/1.1 200 OK\r\n", "no colon\r\n"}, HeadLine::bad_header, false, 200, {}},
      {"continuation line",
       {"HTTP/1.1 200 OK\r\n", "A: b\r\n", " c\r\n"},
       HeadLine::bad_header,
       false,
       200,
       {{"A", "b"}}},
  };
  for (const auto& c : cases) {
    // A new reader for each row, because a completed one ignores further lines.
    ReplyHeadReader reader;
    HeadLine last = HeadLine::more;
    // The loop does not stop at an error, so a malformed line has to be the last of its row for
    // its answer to be seen.
    for (std::string_view line : c.lines) last = reader.take_line(line);
    EXPECT_EQ(last, c.last) << c.name;
    EXPECT_EQ(reader.complete(), c.complete) << c.name;
    EXPECT_EQ(reader.head().status, c.status) << c.name;
    // ASSERT, since the loop below would index past the end of the shorter list if the sizes
    // differed.
    ASSERT_EQ(reader.head().headers.size(), c.headers.size()) << c.name;
    for (size_t i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(reader.head().headers[i].name, c.headers[i].name) << c.name;
      EXPECT_EQ(reader.head().headers[i].value, c.headers[i].value) << c.name;
    }
  }
}

}  // namespace
}  // namespace rr::net
