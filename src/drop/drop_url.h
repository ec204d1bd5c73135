#pragma once
// The address of an activation request: the drop service's built-in base URL with
// the drop code and the wallet address appended as one path segment each. It holds
// the code, so it is secret text, and so is every piece of it that is made.

#include <optional>
#include <string_view>

#include "base/secret_text.h"

namespace rr::drop {

/// The drop service's base URL, fixed when the program is built (RR_DROP_SERVICE_URL).
[[nodiscard]] std::string_view service_base_url();

/// Appends `value` to `url` as one URL path segment: every byte but A-Z, a-z, 0-9,
/// "-", ".", "_" and "~" becomes "%" and two upper-case hex digits; "." and ".."
/// become "%2E" and "%2E%2E", so that no value can add a segment, a query, a fragment
/// or an authority.
void append_path_segment(base::SecretText& url, std::string_view value);

/// `base` followed by the encoded drop code, "/" and the encoded wallet address.
/// Empty when `base` is not an absolute http or https URL with a host, a path
/// ending in "/" and no "?" or "#".
[[nodiscard]] std::optional<base::SecretText> compose_request_url(std::string_view base, std::string_view drop_code,
                                                                  std::string_view wallet_address);

}  // namespace rr::drop
