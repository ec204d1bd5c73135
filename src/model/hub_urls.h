#pragma once
// The URL of a file on the Hub.

#include <string>
#include <string_view>

namespace rr::model {

/// <endpoint>/<repository>/resolve/<revision>/<file name>, with every byte that
/// cannot stand in a URL path percent-encoded ("/" stays), and without its "." and
/// ".." segments.
[[nodiscard]] std::string file_url(std::string_view endpoint, std::string_view repository, std::string_view revision,
                                   std::string_view file_name);

}  // namespace rr::model
