#include "main/run_sequence.h"

#include "drop/activate_code.h"
#include "model/fetch_models.h"
#include "wallet/wallet_jobs.h"

namespace rr {

void run_jobs(Args args) {
  if (args.phrase) show_phrase_key(std::move(*args.phrase));

  if (args.hf_repo && args.hf_model_name)
    fetch_models(std::move(*args.hf_repo), std::move(*args.hf_model_name), std::move(args.model_cache));

  if (!args.drop_code) return;
  if (args.create_wallet) {
    std::string address = new_wallet(std::move(*args.create_wallet));
    activate_code(*args.drop_code, std::move(address));
  }
  if (args.drop_wallet) activate_code(std::move(*args.drop_code), std::move(*args.drop_wallet));
}

}  // namespace rr
