/*
 * Writes percent-encoded text into URLs and finds the scheme and origin of a URL without parsing
 * the rest. Both public encoders share one template, so plain and secret URLs are encoded alike.
 * same_origin builds on url_origin, which in turn starts from scheme_length.
 */
#include "net/url_text.h"

#include <cctype>
#include <cstdint>
#include <span>

#include "base/text.h"

namespace rr::net {
namespace {

// `Text` is a std::string or a base::SecretText.
template <typename Text>
void append_encoded(Text& url, std::string_view text, std::string_view kept) {
  for (const char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || kept.find(c) != std::string_view::npos) {
      url.append(std::string_view(&c, 1));
    } else {
      url.append("%");
      base::append_hex(url, std::span<const uint8_t>(&byte, 1), base::HexCase::upper);
    }
  }
}

}  // namespace

void append_percent_encoded(std::string& url, std::string_view text, std::string_view kept) {
  append_encoded(url, text, kept);
}

void append_percent_encoded(base::SecretText& url, std::string_view text, std::string_view kept) {
  append_encoded(url, text, kept);
}

size_t scheme_length(std::string_view text) {
  if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i + 1;
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

std::optional<std::string_view> url_origin(std::string_view url) {
  const size_t scheme = scheme_length(url);
  if (scheme == 0 || url.substr(scheme, 2) != "//") return std::nullopt;
  const size_t authority_end = url.find_first_of("/?#", scheme + 2);
  return url.substr(0, authority_end);
}

bool same_origin(std::string_view url, std::string_view other) {
  const auto a = url_origin(url);
  const auto b = url_origin(other);
  return a && b && base::equal_ignoring_ascii_case(*a, *b);
}

}  // namespace rr::net
