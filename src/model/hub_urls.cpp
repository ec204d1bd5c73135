#include "model/hub_urls.h"

#include "net/url_reference.h"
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
  return std::string(net::without_dot_segments(url).view());
}

}  // namespace rr::model
