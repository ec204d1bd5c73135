#include "drop/activate_code.h"

#include <variant>

#include "base/internal_failure.h"
#include "drop/activation_result.h"
#include "drop/drop_error.h"
#include "drop/drop_request.h"
#include "drop/drop_url.h"

namespace rr {

std::optional<base::JobError> activate_code(base::SecretText drop_code, std::string wallet_address,
                                            const base::LineSink& print) {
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

  std::variant<std::string, drop::DropError> result = drop::activation_result(outcome);
  // A refusal without detail has no line: the run ends with status 1 and says nothing.
  if (const auto* failure = std::get_if<drop::DropError>(&result))
    return base::JobError{drop::drop_error_text(*failure)};
  print(std::get<std::string>(result));
  return std::nullopt;
}

}  // namespace rr
