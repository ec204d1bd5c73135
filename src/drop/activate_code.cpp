#include "drop/activate_code.h"

#include "drop/drop_reply.h"
#include "drop/drop_request.h"
#include "drop/drop_url.h"
#include "main/output.h"

#include <type_traits>

namespace rr {

std::optional<JobFailure> activate_code(std::string drop_code, std::string wallet_address, const LineSink& print) {
  auto url = drop::compose_request_url(drop::service_base_url(), drop_code, wallet_address);
  if (!url) return JobFailure{"Please check your drop code " + drop_code + " or wallet " + wallet_address + "\n"};

  auto client = drop::DropClient::create(drop::proxy_settings_from_environment());
  if (!client) out::internal_failure("the HTTP client for the drop service cannot be set up");

  print("Adding tokens...\n");
  drop::Outcome outcome = client->get(*url);
  client.reset();

  if (std::holds_alternative<drop::NoReply>(outcome)) return JobFailure{"Request error!\n"};
  if (const auto* unreadable = std::get_if<drop::UnreadableBody>(&outcome)) {
    if (unreadable->status == 200) return JobFailure{"Unexpected response format.\n"};
    return JobFailure{"Unexpected error response format.- " + std::to_string(unreadable->status) + "\n"};
  }

  const auto& reply = std::get<drop::Reply>(outcome);
  if (reply.status != 200) {
    auto error = drop::decode_error_reply(reply.body);
    if (!error) return JobFailure{"Unexpected error response format.- " + std::to_string(reply.status) + "\n"};
    if (auto detail = error->find("detail"); detail != error->end()) return JobFailure{detail->second + "\n"};
    return JobFailure{};  // an error reply without a detail: nothing to say
  }

  auto response = drop::decode_drop_response(reply.body);
  if (!response) return JobFailure{"Unexpected response format.\n"};
  print("Monad Transaction: " + response->monad_drop_transaction + "\n" +
        "D77 Transaction: " + response->ririz77_drop_transaction + "\n" +
        "Your address: " + response->address + " has been topped up\n");
  return std::nullopt;
}

}  // namespace rr
