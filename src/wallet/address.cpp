/*
 * Turns a private key into its address by hashing the public key, and an address into text whose
 * letter case carries a checksum from a second hash.
 */
#include "wallet/address.h"

#include <algorithm>
#include <span>

#include "base/text.h"
#include "wallet/keccak.h"

namespace rr::wallet {

Address address_of_key(const PrivateKey& key) {
  Keccak256Digest digest = keccak256(public_key_coordinates(key));
  Address address;
  std::copy(digest.end() - address.size(), digest.end(), address.begin());
  return address;
}

std::string address_text(const Address& address) {
  std::string digits;
  base::append_hex(digits, address);
  // The hash covers the 40 ASCII digits, still in lower case and without "0x", not the 20 address
  // bytes.
  Keccak256Digest digest = keccak256(std::span(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()));
  for (size_t i = 0; i < digits.size(); ++i) {
    // Digit 0 takes the high nibble of digest[0], digit 1 its low nibble, so 40 digits use the
    // first 20 digest bytes.
    unsigned nibble = i % 2 == 0 ? digest[i / 2] >> 4 : digest[i / 2] & 0xF;
    // Decimal digits sort below 'a' in ASCII and stay as they are.
    if (digits[i] >= 'a' && nibble >= 8) digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
  }
  return "0x" + digits;
}

}  // namespace rr::wallet
