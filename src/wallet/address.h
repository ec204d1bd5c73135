#pragma once
// The account address of a key and its EIP-55 text form.

#include <array>
#include <cstdint>
#include <string>

#include "wallet/curve.h"

namespace rr::wallet {

using Address = std::array<uint8_t, 20>;

/// The last 20 bytes of the Keccak-256 digest of the public key's X and Y. Cannot fail.
[[nodiscard]] Address address_of_key(const PrivateKey& key);

/// "0x" and the 40 hexadecimal digits of `address` in EIP-55 mixed case. Cannot fail.
[[nodiscard]] std::string address_text(const Address& address);

}  // namespace rr::wallet
