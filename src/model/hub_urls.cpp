#include "model/hub_urls.h"

#include <algorithm>

#include "net/url_text.h"

namespace rr::model {
namespace {

// What stays as it is in a path besides letters and digits: the unreserved and
// sub-delimiter characters, ":", "@" and the "/" between segments.
constexpr std::string_view kKeptInPath = "-._~/!$&'()*+,;=:@";

}  // namespace

std::string file_url(std::string_view endpoint, std::string_view repository, std::string_view revision,
                     std::string_view file_name) {
  std::string url(endpoint);
  url += '/';
  net::append_percent_encoded(url, repository, kKeptInPath);
  url += "/resolve/";
  net::append_percent_encoded(url, revision, kKeptInPath);
  url += '/';
  net::append_percent_encoded(url, file_name, kKeptInPath);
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
