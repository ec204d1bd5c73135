#include "drop/activate_code.h"

#include "base/console_text.h"
#include "base/internal_failure.h"
#include "drop/drop_error.h"
#include "drop/drop_reply.h"
#include "drop/drop_request.h"
#include "drop/drop_url.h"

namespace rr {
namespace {

using base::JobError;
using base::LineSink;
using drop::DropError;

// The job's failure for `failure`: its line (none for a refusal without detail), status 1.
JobError failed(const DropError& failure) { return JobError{drop::drop_error_text(failure)}; }

}  // namespace

std::optional<JobError> activate_code(base::SecretText drop_code, std::string wallet_address, const LineSink& print) {
  // The code and the address are encoded into path segments, so only the built-in
  // base URL can refuse them: the build is broken, not the user's input.
  auto url = drop::compose_request_url(drop::service_base_url(), drop_code.view(), wallet_address);
  if (!url)
    base::internal_failure("the built-in drop service URL " + std::string(drop::service_base_url()) +
                          " cannot take a drop code and a wallet address");

  auto client = drop::DropClient::create(drop::proxy_settings_from_environment());
  if (!client) base::internal_failure("the HTTP client for the drop service cannot be set up");

  print("Adding tokens...\n");
  drop::Outcome outcome = client->get(url->view());
  client.reset();
  url.reset();  // it holds the code: wiped as soon as it is sent

  if (std::holds_alternative<drop::NoReply>(outcome)) return failed(DropError::request_error());
  if (const auto* unreadable = std::get_if<drop::UnreadableBody>(&outcome)) {
    if (unreadable->status == 200) return failed(DropError::unexpected_response());
    return failed(DropError::unexpected_error_response(unreadable->status));
  }

  const auto& reply = std::get<drop::Reply>(outcome);
  if (reply.status != 200) {
    auto error = drop::decode_error_reply(reply.body);
    if (!error) return failed(DropError::unexpected_error_response(reply.status));
    if (auto detail = error->find("detail"); detail != error->end())
      return failed(DropError::refused(reply.status, detail->second));
    return failed(DropError::refused_without_detail(reply.status));
  }

  auto response = drop::decode_drop_response(reply.body);
  if (!response) return failed(DropError::unexpected_response());
  print("Monad Transaction: " + base::console_text(response->monad_drop_transaction) + "\n" +
        "D77 Transaction: " + base::console_text(response->ririz77_drop_transaction) + "\n" +
        "Your address: " + base::console_text(response->address) + " has been topped up\n");
  return std::nullopt;
}

}  // namespace rr
