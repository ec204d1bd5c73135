#pragma once
// Airdrop-code activation at the drop service.

#include <optional>
#include <string>

#include "base/job_error.h"
#include "base/line_sink.h"
#include "base/secret_text.h"

namespace rr {

/// Redeems `drop_code` for `wallet_address` at the drop service, printing "Adding
/// tokens..." before the request and, on success, the two transactions and the
/// topped-up address through `print`. Returns nothing on success, or the failure
/// (one message line, or none for an error reply without a detail; status 1).
[[nodiscard]] std::optional<base::JobError> activate_code(base::SecretText drop_code, std::string wallet_address,
                                                          const base::LineSink& print);

}  // namespace rr
