/*
 * Maps each kind of DropFailure to its fixed line, filling in the status or the escaped detail
 * where needed.
 */
#include "drop/drop_failure.h"

#include "base/console_text.h"
#include "base/internal_failure.h"

namespace rr::drop {

std::string drop_failure_message(const DropFailure& failure) {
  switch (failure.kind) {
    case DropFailureKind::request_error: return "Request error!\n";
    case DropFailureKind::unexpected_response: return "Unexpected response format.\n";
    case DropFailureKind::unexpected_error_response:
      return "Unexpected error response format.- " + std::to_string(failure.status) + "\n";
    // The closing line feed is added after escaping, or it would itself be shown as an escape.
    case DropFailureKind::refused: return base::console_text(failure.detail) + "\n";
    case DropFailureKind::refused_without_detail: return {};
  }
  base::internal_failure("unknown DropFailureKind");
}

}  // namespace rr::drop
