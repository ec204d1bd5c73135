#pragma once
// Why an activation ends without its report, and the line the user sees for it.

#include <string>
#include <utility>

namespace rr::drop {

enum class DropFailureKind {
  request_error,              // no usable response (no head, a limit passed, too many redirects)
  unexpected_response,        // status 200, but the body is unreadable, too long or no DropResponse
  unexpected_error_response,  // another status, and the body is unreadable, too long or no error reply
  refused,                    // another status with an error reply that gives a `detail`
  refused_without_detail,     // another status with an error reply without `detail`
};

struct DropFailure {
  [[nodiscard]] static DropFailure request_error() { return {DropFailureKind::request_error, 0, {}}; }
  [[nodiscard]] static DropFailure unexpected_response() { return {DropFailureKind::unexpected_response, 0, {}}; }
  [[nodiscard]] static DropFailure unexpected_error_response(long status) {
    return {DropFailureKind::unexpected_error_response, status, {}};
  }
  [[nodiscard]] static DropFailure refused(long status, std::string detail) {
    return {DropFailureKind::refused, status, std::move(detail)};
  }
  [[nodiscard]] static DropFailure refused_without_detail(long status) {
    return {DropFailureKind::refused_without_detail, status, {}};
  }

  DropFailureKind kind;
  long status = 0;     // the reply's status, when there was a reply
  std::string detail;  // refused: the service's reason, as received
};

/// The line for `failure` on standard error, ending in a line feed; empty for
/// refused_without_detail, which ends the activation silently. The service's
/// detail is escaped as by base::console_text, so it is shown and never obeyed.
[[nodiscard]] std::string drop_failure_message(const DropFailure& failure);

}  // namespace rr::drop
