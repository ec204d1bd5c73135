#include "wallet/wallet_jobs.h"

#include <openssl/rand.h>

#include "main/output.h"
#include "wallet/account_key.h"
#include "wallet/address.h"
#include "wallet/key_file.h"
#include "wallet/mnemonic.h"
#include "wallet/wallet_report.h"

namespace rr {
namespace {

// Every secret below lives in a wiping holder inside a scope that closes before the
// process ends, because ending the process runs no destructors.

// The account key of `phrase`; an unusable phrase ends the process with its message
// and status 1, after the phrase has been wiped.
wallet::PrivateKey phrase_to_pkey(std::string phrase) {
  std::variant<wallet::PrivateKey, wallet::PhraseError> result;
  {
    wallet::SecretText secret(std::move(phrase));
    result = wallet::account_key_of_phrase(secret.view());
  }
  if (auto* error = std::get_if<wallet::PhraseError>(&result)) out::fail(wallet::phrase_error_message(*error));
  return std::get<wallet::PrivateKey>(result);
}

struct FailureLine {
  std::string text;
};

// Creates the wallet, writes the key file and prints the report. Returns the address
// text, or the failure line.
std::variant<std::string, FailureLine> create_wallet(const std::string& key_file_path) {
  // OpenSSL's random generator, seeded by the operating system, as a Hash-DRBG on
  // SHA-512: the seed derivation needs SHA-512 anyway, whereas the default CTR-DRBG
  // would first set up AES, about a millisecond of start-up. The call only chooses the
  // type of generators not yet made; should they exist, the default serves as well.
  (void)RAND_set_DRBG_type(nullptr, "HASH-DRBG", nullptr, nullptr, "SHA512");
  wallet::SecretBytes<16> entropy;
  if (RAND_bytes(entropy.bytes.data(), static_cast<int>(entropy.bytes.size())) != 1)
    out::internal_failure("the random source gave no bytes");
  wallet::SecretText phrase = wallet::encode_phrase(entropy.bytes);
  wallet::PrivateKey key = phrase_to_pkey(std::string(phrase.view()));

  std::optional<wallet::Address> address = wallet::address_of_key(key);
  if (!address)
    return FailureLine{"Couldn't create private key signer: the key is not a valid secp256k1 private key\n"};
  std::string address_text = wallet::address_text(*address);

  wallet::SecretText file_contents = wallet::key_text(key);
  file_contents.append("\n");
  if (std::optional<wallet::KeyFileError> error = wallet::write_key_file(key_file_path, file_contents.view()))
    return FailureLine{wallet::key_file_error_message(*error, key_file_path)};

  out::report(wallet::wallet_report(address_text, phrase.view(), key_file_path).view());
  return address_text;
}

}  // namespace

void show_phrase_key(std::string phrase) {
  {
    wallet::PrivateKey key = phrase_to_pkey(std::move(phrase));
    wallet::SecretText line = wallet::key_text(key);
    line.append("\n");
    out::report(line.view());
  }
  out::exit_with(0);
}

std::string new_wallet(std::string key_file_path) {
  std::variant<std::string, FailureLine> outcome = create_wallet(key_file_path);
  if (auto* failure = std::get_if<FailureLine>(&outcome)) out::fail(failure->text);
  return std::get<std::string>(std::move(outcome));
}

}  // namespace rr
