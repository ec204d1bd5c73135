#pragma once
// The syntax of HTTP/1.1 header blocks as the Hub connections read and write them.

#include <optional>
#include <string>
#include <string_view>

#include "hub/hub_http.h"

namespace rr::model {

/// The status code of a status line "HTTP/1.<digit> <3 digits>[ <reason>]" (line end
/// removed); nothing when the line is malformed.
[[nodiscard]] std::optional<long> parse_status_line(std::string_view line);

/// The field of a header line "<name>:<value>" (line end removed), the value without
/// surrounding spaces and tabs; nothing when the name is empty or not a token, or
/// the value holds control characters, or the line continues an earlier one.
[[nodiscard]] std::optional<HeaderField> parse_header_line(std::string_view line);

/// The request header line to hand to libcurl for `field`: "<name>: <value>", or
/// "<name>;" for an empty value (libcurl drops a field written "<name>:").
[[nodiscard]] std::string request_header_line(const HeaderField& field);

}  // namespace rr::model
