#pragma once
// Why an activation ends without its report, and the line the user sees for it.

#include <string>
#include <utility>

namespace rr::drop {

enum class DropErrorKind {
  request_error,              // no usable response (no head, a limit passed, too many redirects)
  unexpected_response,        // status 200, but the body is unreadable, too long or no DropResponse
  unexpected_error_response,  // another status, and the body is unreadable, too long or no error reply
  refused,                    // another status with an error reply that gives a `detail`
  refused_without_detail,     // another status with an error reply without `detail`
};

/// Made only by the factory of its kind, which takes what that kind carries.
struct DropError {
  [[nodiscard]] static DropError request_error() { return {DropErrorKind::request_error, 0, {}}; }
  [[nodiscard]] static DropError unexpected_response() { return {DropErrorKind::unexpected_response, 0, {}}; }
  [[nodiscard]] static DropError unexpected_error_response(long status) {
    return {DropErrorKind::unexpected_error_response, status, {}};
  }
  [[nodiscard]] static DropError refused(long status, std::string detail) {
    return {DropErrorKind::refused, status, std::move(detail)};
  }
  [[nodiscard]] static DropError refused_without_detail(long status) {
    return {DropErrorKind::refused_without_detail, status, {}};
  }

  DropErrorKind kind;
  long status = 0;     // the reply's status, when there was a reply
  std::string detail;  // refused: the service's reason, as received

 private:
  DropError(DropErrorKind error_kind, long reply_status, std::string reply_detail)
      : kind(error_kind), status(reply_status), detail(std::move(reply_detail)) {}
};

/// The line for `failure` on standard error, ending in a line feed; empty for
/// refused_without_detail, which ends the activation silently. The service's
/// detail is escaped as by base::console_text, so it is shown and never obeyed.
[[nodiscard]] std::string drop_error_text(const DropError& failure);

}  // namespace rr::drop
