#pragma once
// The head of an HTTP/1.1 reply as libcurl hands it over, one line at a time: the
// status line, the header fields and the empty line that ends them, with interim
// (1xx) replies skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr::net {

struct HeaderField {
  std::string name;
  std::string value;
};
using HeaderFields = std::vector<HeaderField>;

/// The status line and header fields of a reply.
struct ReplyHead {
  long status = 0;
  HeaderFields headers;

  /// The value of the first header field named `name` (ASCII case ignored), if any.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

/// `line` without its line end ("\r\n" or "\n"), as libcurl hands header lines over.
[[nodiscard]] std::string_view without_line_end(std::string_view line);

/// The status code of a status line "HTTP/1.<digit> <3 digits>[ <reason>]" (line end
/// removed); nothing when the line is malformed.
[[nodiscard]] std::optional<long> parse_status_line(std::string_view line);

/// The field of a header line "<name>:<value>" (line end removed), the value without
/// surrounding spaces and tabs; nothing when the name is empty or not a token, or
/// the value holds control characters, or the line continues an earlier one.
[[nodiscard]] std::optional<HeaderField> parse_header_line(std::string_view line);

enum class HeadLine {
  more,        // taken; the head goes on
  complete,    // the empty line that ends a final reply's head
  bad_status,  // the status line is malformed
  bad_header,  // a header line is malformed
};

/// Builds the head of one reply from its lines in order.
class ReplyHeadReader {
 public:
  /// Takes one line as libcurl gives it (a line end of "\r\n" or "\n" is removed).
  /// An interim reply (status below 200) is forgotten at its empty line, and the
  /// status line of the next reply is awaited. Lines after a complete head (trailer
  /// fields after a chunked body) are ignored: more.
  [[nodiscard]] HeadLine take_line(std::string_view line);

  /// True once the status line of the reply being read has come.
  [[nodiscard]] bool status_line_seen() const { return status_line_seen_; }

  /// True once a final reply's head has ended.
  [[nodiscard]] bool complete() const { return complete_; }

  /// The head read so far (whole once complete()).
  [[nodiscard]] ReplyHead& head() { return head_; }

 private:
  ReplyHead head_{};
  bool status_line_seen_ = false;
  bool complete_ = false;
};

}  // namespace rr::net
