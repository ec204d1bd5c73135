#pragma once
// Request header fields as the Hub connections hand them to libcurl.

#include <string>

#include "hub/hub_http.h"

namespace rr::hub {

/// The request header line to hand to libcurl for `field`: "<name>: <value>", or
/// "<name>;" for an empty value (libcurl drops a field written "<name>:").
[[nodiscard]] std::string request_header_line(const HeaderField& field);

}  // namespace rr::hub
