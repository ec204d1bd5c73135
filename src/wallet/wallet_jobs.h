#pragma once
// The two wallet jobs that the run sequence starts.

#include <optional>
#include <string>
#include <variant>

#include "base/job_error.h"
#include "base/line_sink.h"
#include "base/secret_text.h"

namespace rr {

/// Prints the key text of `phrase` through `print`. Returns nothing, or the failure of
/// a phrase that cannot be used (its one-line message, status 1). The phrase is wiped
/// before this returns.
[[nodiscard]] std::optional<base::JobError> show_phrase_key(base::SecretText phrase, const base::LineSink& print);

/// Creates a new wallet: a fresh 12-word phrase, its key written to the key file at
/// `key_file_path`, and the wallet report printed through `print`. Returns the new
/// address text, or the failure (its one-line message, status 1). Nothing is printed
/// before a failure, except when the key file is at the path but its folder could not
/// be flushed: the report is printed first then. Every secret is wiped before this
/// returns.
[[nodiscard]] std::variant<std::string, base::JobError> new_wallet(std::string key_file_path,
                                                                   const base::LineSink& print);

}  // namespace rr
