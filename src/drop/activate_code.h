#pragma once
// Airdrop-code activation at the drop service.

#include <string>

namespace rr {

/// Redeems `drop_code` for `wallet_address` at the drop service and prints the two
/// transactions and the topped-up address. Returns only after that report; every
/// failure ends the process with one message and status 1.
void activate_code(std::string drop_code, std::string wallet_address);

}  // namespace rr
