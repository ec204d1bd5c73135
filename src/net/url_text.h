#pragma once
// URLs as text: the percent-encoding of values, and the pieces of an absolute URL
// that the clients compare (scheme and origin).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_text.h"

namespace rr::net {

/// Appends `text` to `url` with every byte percent-encoded ("%" and two upper-case
/// hexadecimal digits) but the ASCII letters, the digits and the bytes of `kept`.
void append_percent_encoded(std::string& url, std::string_view text, std::string_view kept);
/// The same for a URL that holds a secret.
void append_percent_encoded(base::SecretText& url, std::string_view text, std::string_view kept);

/// The length of a leading "scheme:" of `text` (the colon included), or 0 when it
/// does not begin with one.
[[nodiscard]] size_t scheme_length(std::string_view text);

/// "scheme://authority" of an absolute URL, or nothing when `url` has none.
[[nodiscard]] std::optional<std::string_view> url_origin(std::string_view url);

/// True when both URLs have the same scheme and authority (ASCII case ignored).
[[nodiscard]] bool same_origin(std::string_view url, std::string_view other);

}  // namespace rr::net
