#include "hub/header_fields.h"

#include <algorithm>
#include <cctype>

namespace rr::model {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Field values and reason phrases: visible characters, spaces, tabs and bytes above 0x7F.
bool is_text_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

std::string_view trim_spaces(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<long> parse_status_line(std::string_view line) {
  constexpr std::string_view kVersion = "HTTP/1.";
  if (line.size() < 12 || !line.starts_with(kVersion) || !is_digit(line[7]) || line[8] != ' ') return std::nullopt;
  std::string_view code = line.substr(9, 3);
  if (!std::ranges::all_of(code, is_digit) || code[0] == '0') return std::nullopt;
  std::string_view rest = line.substr(12);
  if (!rest.empty() && (rest[0] != ' ' || !std::ranges::all_of(rest, is_text_char))) return std::nullopt;
  return (code[0] - '0') * 100L + (code[1] - '0') * 10L + (code[2] - '0');
}

std::optional<HeaderField> parse_header_line(std::string_view line) {
  auto colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  if (!std::ranges::all_of(name, is_token_char) || !std::ranges::all_of(value, is_text_char)) return std::nullopt;
  return HeaderField{std::string(name), std::string(trim_spaces(value))};
}

std::string request_header_line(const HeaderField& field) {
  if (field.value.empty()) return field.name + ";";
  return field.name + ": " + field.value;
}

}  // namespace rr::model
