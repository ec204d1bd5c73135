/*
 * Turns the outcome of the drop request into either the report to print or a DropError. Only a
 * whole reply with status 200 and a body that decodes gives a report.
 */
#include "drop/activation_result.h"

#include "base/console_text.h"
#include "drop/drop_reply.h"

namespace rr::drop {
namespace {

constexpr long kSuccess = 200;

// The failure of a reply of `status` whose body could not be read whole.
DropError unreadable(long status) {
  // With status 200 only the body is at fault, so this error carries no status.
  if (status == kSuccess) return DropError::unexpected_response();
  return DropError::unexpected_error_response(status);
}

// The failure that a reply of any status but 200 is.
DropError refusal(const WholeReply& reply) {
  auto error = decode_error_reply(reply.body);
  if (!error) return DropError::unexpected_error_response(reply.status);
  // A decoded error body without a detail becomes its own kind of error, not a refusal with an
  // empty message.
  if (auto detail = error->find("detail"); detail != error->end())
    return DropError::refused(reply.status, detail->second);
  return DropError::refused_without_detail(reply.status);
}

std::string report_lines(const DropResponse& response) {
  return "Monad Transaction: " + base::console_text(response.monad_drop_transaction) + "\n" +
         "D77 Transaction: " + base::console_text(response.ririz77_drop_transaction) + "\n" +
         "Your address: " + base::console_text(response.address) + " has been topped up\n";
}

}  // namespace

std::variant<std::string, DropError> activation_result(const Outcome& outcome) {
  if (std::holds_alternative<NoReply>(outcome)) return DropError::request_error();
  if (const auto* cut = std::get_if<UnreadableBody>(&outcome)) return unreadable(cut->status);
  const auto& reply = std::get<WholeReply>(outcome);
  // The status decides which decoder reads the body, so this check has to come before
  // decode_drop_response.
  if (reply.status != kSuccess) return refusal(reply);
  auto response = decode_drop_response(reply.body);
  if (!response) return DropError::unexpected_response();
  return report_lines(*response);
}

}  // namespace rr::drop
