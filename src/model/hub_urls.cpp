#include "model/hub_urls.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "net/url_text.h"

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

std::optional<RedirectTarget> probe_redirect_target(std::string_view request_url, std::string_view location) {
  const bool usable = !location.empty() && std::none_of(location.begin(), location.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  const auto origin = net::url_origin(request_url);
  if (!usable || !origin) return std::nullopt;
  if (location.starts_with("//")) {
    return RedirectTarget{std::string(origin->substr(0, net::scheme_length(*origin))) + std::string(location), true};
  }
  if (net::scheme_length(location) != 0) {
    if (!net::url_origin(location)) return std::nullopt;
    return RedirectTarget{std::string(location), true};
  }
  if (!location.starts_with('/')) return std::nullopt;
  return RedirectTarget{std::string(*origin) + std::string(location.substr(0, location.find('#'))), false};
}

}  // namespace rr::model
