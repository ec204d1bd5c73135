#include "wallet/wallet_jobs.h"

#include "main/output.h"

namespace rr {

void show_phrase_key(std::string) { out::internal_failure("the key-recovery job is not available yet"); }

std::string new_wallet(std::string) { out::internal_failure("wallet creation is not available yet"); }

}  // namespace rr
