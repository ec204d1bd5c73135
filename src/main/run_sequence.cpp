#include "main/run_sequence.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/signal_hold.h"
#include "drop/activate_code.h"
#include "main/output.h"
#include "model/fetch_models.h"
#include "wallet/wallet_jobs.h"

namespace rr {
namespace {

using base::JobError;
using base::LineSink;

// The exit status after a job's outcome: 0, or 1 for a failure, whose message goes
// to standard error.
int status_after(const std::optional<JobError>& failure) {
  if (!failure) return 0;
  out::complain(failure->message);
  return 1;
}

}  // namespace

int run_jobs(Args args) {
  const LineSink print = out::report;
  if (args.phrase) return status_after(show_phrase_key(std::move(*args.phrase), print));

  if (args.hf_repo && args.hf_model_name)
    return status_after(
        fetch_models(std::move(*args.hf_repo), std::move(*args.hf_model_name), std::move(args.model_cache), print));

  if (!args.drop_code) return 0;
  if (args.create_wallet) {
    std::string address;
    {
      // A termination signal that comes while the wallet is made waits until its report,
      // or its failure line, is out, and then ends the process as it says: a key put in
      // place is never left without the phrase shown, and no code is activated.
      const base::TerminationSignalHold hold;
      std::variant<std::string, JobError> created = new_wallet(std::move(*args.create_wallet), print);
      if (auto* failure = std::get_if<JobError>(&created)) return status_after(*failure);
      address = std::move(std::get<std::string>(created));
    }
    if (int status =
            status_after(activate_code(base::SecretText::copy_of(args.drop_code->view()), std::move(address), print));
        status != 0)
      return status;
  }
  if (args.drop_wallet)
    return status_after(activate_code(std::move(*args.drop_code), std::move(*args.drop_wallet), print));
  return 0;
}

}  // namespace rr
