#include "model/hub_urls.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"

namespace rr::model {
namespace {

bool stays_in_path(unsigned char c) {
  if (std::isalnum(c) != 0) return true;
  return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& url, std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (stays_in_path(byte)) {
      url += c;
    } else {
      base::append_percent_encoded(url, byte);
    }
  }
}

// The length of a leading "scheme:" (including the colon), or 0.
size_t scheme_length(std::string_view text) {
  if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i + 1;
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

std::string file_url(std::string_view endpoint, std::string_view repository, std::string_view revision,
                     std::string_view file_name) {
  std::string url(endpoint);
  url += '/';
  append_encoded(url, repository);
  url += "/resolve/";
  append_encoded(url, revision);
  url += '/';
  append_encoded(url, file_name);
  return url;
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

bool drops_tls(std::string_view from, std::string_view to) {
  const std::string_view from_scheme = from.substr(0, scheme_length(from));
  const std::string_view to_scheme = to.substr(0, scheme_length(to));
  return base::equal_ignoring_ascii_case(from_scheme, "https:") && base::equal_ignoring_ascii_case(to_scheme, "http:");
}

std::optional<RedirectTarget> probe_redirect_target(std::string_view request_url, std::string_view location) {
  const bool usable = !location.empty() && std::none_of(location.begin(), location.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  const auto origin = url_origin(request_url);
  if (!usable || !origin) return std::nullopt;
  if (location.starts_with("//")) {
    return RedirectTarget{std::string(origin->substr(0, scheme_length(*origin))) + std::string(location), true};
  }
  if (scheme_length(location) != 0) {
    if (!url_origin(location)) return std::nullopt;
    return RedirectTarget{std::string(location), true};
  }
  if (!location.starts_with('/')) return std::nullopt;
  return RedirectTarget{std::string(*origin) + std::string(location.substr(0, location.find('#'))), false};
}

}  // namespace rr::model
