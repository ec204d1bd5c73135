#pragma once
// The five-line report that wallet creation prints.

#include <string>
#include <string_view>

#include "base/secret_text.h"

namespace rr::wallet {

/// `path` between double quotes: a double quote, single quote or backslash gets a
/// backslash before it; controls and bytes that are not UTF-8 are escaped as by
/// base::console_text (\t, \r, \n, \u{XX}, \xXX).
[[nodiscard]] std::string quoted_path(std::string_view path);

/// The report: the address text, the warning to save the phrase, the phrase and the
/// quoted key file path. It holds the phrase, so it is a secret itself.
[[nodiscard]] base::SecretText wallet_report(std::string_view address_text, std::string_view phrase,
                                             std::string_view key_file_path);

}  // namespace rr::wallet
