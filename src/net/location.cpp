#include "net/location.h"

#include <algorithm>

#include <curl/curl.h>

#include "base/secret_text.h"
#include "base/text.h"
#include "net/parsed_url.h"
#include "net/url_reference.h"
#include "net/url_text.h"

namespace rr::net {

namespace {

// A location may lead to any scheme; it fails later where it cannot be requested.
constexpr unsigned kTargetFlags = CURLU_NON_SUPPORT_SCHEME;

// The visible ASCII bytes but letters and digits: kept as they are in a location.
constexpr std::string_view kVisiblePunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

bool holds_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Appends `location` with spaces and bytes outside ASCII percent-encoded, but in its
// authority, where they are the parser's to refuse or take.
void append_encoded_location(base::SecretText& encoded, std::string_view location) {
  const UrlReference parts = split_url_reference(location);
  const size_t authority_begin = parts.authority ? parts.authority->data() - location.data() : 0;
  const size_t authority_end = parts.authority ? authority_begin + parts.authority->size() : 0;
  append_percent_encoded(encoded, location.substr(0, authority_begin), kVisiblePunctuation);
  encoded.append(location.substr(authority_begin, authority_end - authority_begin));
  append_percent_encoded(encoded, location.substr(authority_end), kVisiblePunctuation);
}

}  // namespace

std::optional<ParsedUrl> resolve_location(const ParsedUrl& request, std::string_view location) {
  if (holds_control_byte(location)) return std::nullopt;
  const auto request_text = request.secret_part(CURLUPART_URL);
  if (!request_text) return std::nullopt;
  base::SecretText reference;
  if (location.empty() || location.starts_with('#')) reference.append(".");
  append_encoded_location(reference, location);
  return ParsedUrl::parse(resolve_url_reference(request_text->view(), reference.view()).view(), kTargetFlags);
}

std::optional<std::string> resolve_location(std::string_view request_url, std::string_view location) {
  auto request = ParsedUrl::parse(request_url, kTargetFlags);
  if (!request) return std::nullopt;
  auto target = resolve_location(*request, location);
  if (!target) return std::nullopt;
  return target->part(CURLUPART_URL);
}

bool names_host(std::string_view location) { return location.starts_with("//") || url_origin(location).has_value(); }

bool drops_tls(std::string_view from, std::string_view to) {
  const std::string_view from_scheme = from.substr(0, scheme_length(from));
  const std::string_view to_scheme = to.substr(0, scheme_length(to));
  // The compared texts include the colon, so "httpx:" does not pass for "http:". A location
  // without a scheme is not "http:" either: it stays on the scheme of the request.
  return base::equal_ignoring_ascii_case(from_scheme, "https:") && base::equal_ignoring_ascii_case(to_scheme, "http:");
}

}  // namespace rr::net
