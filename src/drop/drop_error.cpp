/*
 * Picks the text by the kind alone; only unexpected_error_response prints the status and only
 * refused prints the detail.
 */
#include "drop/drop_error.h"

#include "base/console_text.h"
#include "base/internal_failure.h"

namespace rr::drop {

std::string drop_error_text(const DropError& failure) {
  switch (failure.kind) {
    case DropErrorKind::request_error: return "Request error!\n";
    case DropErrorKind::unexpected_response: return "Unexpected response format.\n";
    case DropErrorKind::unexpected_error_response:
      return "Unexpected error response format.- " + std::to_string(failure.status) + "\n";
    case DropErrorKind::refused: return base::console_text(failure.detail) + "\n";
    case DropErrorKind::refused_without_detail: return {};
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  base::internal_failure("unknown DropErrorKind");
}

}  // namespace rr::drop
