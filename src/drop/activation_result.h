#pragma once
// What an activation shows for the outcome of its request: the report or the failure.

#include <string>
#include <variant>

#include "drop/drop_error.h"
#include "drop/drop_request.h"

namespace rr::drop {

/// The report lines for `outcome`, or the failure it is. Status 200 with a body that
/// decodes as a DropResponse gives the three report lines, the service's values
/// escaped as by base::console_text; a 200 body that cannot be read or decoded is an
/// unexpected response. Any other status is an error reply: a refusal, with the
/// `detail` when it has one, or an unexpected error response (with the status) when
/// its body cannot be read or decoded. No usable response is a request error.
[[nodiscard]] std::variant<std::string, DropError> activation_result(const Outcome& outcome);

}  // namespace rr::drop
