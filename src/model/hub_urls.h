#pragma once
// The URLs the Hub client requests: the file URL and the targets of the probe
// replies' "Location" headers.

#include <optional>
#include <string>
#include <string_view>

namespace rr::model {

/// <endpoint>/<repository>/resolve/<revision>/<file name>, with every byte that
/// cannot stand in a URL path percent-encoded ("/" stays).
[[nodiscard]] std::string file_url(std::string_view endpoint, std::string_view repository,
                                   std::string_view revision, std::string_view file_name);

struct RedirectTarget {
  std::string url;
  bool other_host;  // the location named a host; probing stops there
};

/// Where a probe reply's `location` leads from `request_url`: a location with a
/// host stays as it is (a scheme-relative one takes the request's scheme); a path
/// takes the request's scheme and authority. Nothing when the location is not a
/// usable URI reference (empty, white space or control characters, a relative path,
/// a scheme without an authority).
[[nodiscard]] std::optional<RedirectTarget> probe_redirect_target(std::string_view request_url, std::string_view location);

}  // namespace rr::model
