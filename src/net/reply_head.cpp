/*
 * Turns the lines of an HTTP/1.x reply head into a status and a list of fields. take_line strips
 * the line end, gives the first line to parse_status_line and later ones to parse_header_line,
 * until an empty line either ends the head or resets the reader for the next reply. A malformed
 * line is reported and leaves the stored state as it was.
 */
#include "net/reply_head.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace rr::net {
namespace {

bool is_token_char(char c) {
  // isalnum is undefined for negative values other than EOF, hence the cast.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Field values and reason phrases: visible characters, spaces, tabs and bytes above 0x7F.
bool is_text_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

}  // namespace

// The view points into `headers`, so it must not outlive the field.
std::optional<std::string_view> ReplyHead::header(std::string_view name) const {
  for (const auto& field : headers)
    if (base::equal_ignoring_ascii_case(field.name, name)) return field.value;
  return std::nullopt;
}

std::string_view without_line_end(std::string_view line) {
  // The line feed has to go first, or the carriage return before it would not be at the end.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<long> parse_status_line(std::string_view line) {
  constexpr std::string_view kVersion = "HTTP/1.";
  // Twelve bytes is the shortest valid line ("HTTP/1.1 302"), so the fixed positions read here and
  // below exist.
  if (line.size() < 12 || !line.starts_with(kVersion) || !base::is_ascii_digit(line[7]) || line[8] != ' ')
    return std::nullopt;
  std::string_view code = line.substr(9, 3);
  if (!std::ranges::all_of(code, base::is_ascii_digit) || code[0] == '0') return std::nullopt;
  std::string_view rest = line.substr(12);
  // A fourth digit lands in rest[0], which refuses "2000".
  if (!rest.empty() && (rest[0] != ' ' || !std::ranges::all_of(rest, is_text_char))) return std::nullopt;
  return (code[0] - '0') * 100L + (code[1] - '0') * 10L + (code[2] - '0');
}

std::optional<HeaderField> parse_header_line(std::string_view line) {
  auto colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  if (!std::ranges::all_of(name, is_token_char) || !std::ranges::all_of(value, is_text_char)) return std::nullopt;
  return HeaderField{std::string(name), std::string(base::trim(value, " \t"))};
}

HeadLine ReplyHeadReader::take_line(std::string_view line) {
  line = without_line_end(line);
  if (complete_) return HeadLine::more;
  if (!status_line_seen_) {
    auto status = parse_status_line(line);
    if (!status) return HeadLine::bad_status;
    head_.status = *status;
    status_line_seen_ = true;
    return HeadLine::more;
  }
  if (line.empty()) {
    if (head_.status < 200) {  // an interim reply; the real one follows
      head_ = {};
      status_line_seen_ = false;
      return HeadLine::more;
    }
    complete_ = true;
    return HeadLine::complete;
  }
  auto field = parse_header_line(line);
  if (!field) return HeadLine::bad_header;
  head_.headers.push_back(std::move(*field));
  return HeadLine::more;
}

}  // namespace rr::net
