#include "wallet/wallet_jobs.h"

#include <string_view>
#include <utility>

#include <openssl/rand.h>

#include "base/internal_failure.h"
#include "wallet/account_key.h"
#include "wallet/address.h"
#include "wallet/key_file.h"
#include "wallet/mnemonic.h"
#include "wallet/secret.h"
#include "wallet/wallet_report.h"

namespace rr {
namespace {

using base::JobError;
using base::LineSink;

// The account key of `phrase`, or the failure of a phrase that cannot be used.
std::variant<wallet::PrivateKey, JobError> phrase_to_pkey(std::string_view phrase) {
  std::variant<wallet::PrivateKey, wallet::PhraseError> result = wallet::account_key_of_phrase(phrase);
  if (auto* error = std::get_if<wallet::PhraseError>(&result)) return JobError{wallet::phrase_error_text(*error)};
  return std::get<wallet::PrivateKey>(result);
}

}  // namespace

std::optional<JobError> show_phrase_key(base::SecretText phrase, const LineSink& print) {
  std::variant<wallet::PrivateKey, JobError> key = phrase_to_pkey(phrase.view());
  if (auto* failure = std::get_if<JobError>(&key)) return std::move(*failure);
  base::SecretText line = wallet::key_text(std::get<wallet::PrivateKey>(key));
  line.append("\n");
  print(line.view());
  return std::nullopt;
}

std::variant<std::string, JobError> new_wallet(std::string key_file_path, const LineSink& print) {
  // OpenSSL's random generator, seeded by the operating system, as a Hash-DRBG on
  // SHA-512: the seed derivation needs SHA-512 anyway, whereas the default CTR-DRBG
  // would first set up AES, about a millisecond of start-up. The call only chooses the
  // type of generators not yet made, and its result needs no check: when it fails
  // because they exist already, they serve as they are. The entropy comes from the
  // private generator, whose output is never shown to anyone.
  (void)RAND_set_DRBG_type(nullptr, "HASH-DRBG", nullptr, nullptr, "SHA512");
  wallet::SecretBytes<16> entropy;
  if (RAND_priv_bytes(entropy.bytes().data(), static_cast<int>(entropy.bytes().size())) != 1)
    base::internal_failure("the random source gave no bytes");
  base::SecretText phrase = wallet::encode_phrase(entropy.bytes());
  // Parsed again from its text on purpose: the key stored is the one the phrase shown restores.
  std::variant<wallet::PrivateKey, JobError> derived = phrase_to_pkey(phrase.view());
  if (auto* failure = std::get_if<JobError>(&derived)) return std::move(*failure);
  const wallet::PrivateKey& key = std::get<wallet::PrivateKey>(derived);

  std::string address_text = wallet::address_text(wallet::address_of_key(key));

  base::SecretText file_contents = wallet::key_text(key);
  file_contents.append("\n");
  std::optional<wallet::KeyFileError> error = wallet::write_key_file(key_file_path, file_contents.view());
  if (error && error->kind != wallet::KeyFileErrorKind::flush_folder)
    return JobError{wallet::key_file_error_text(*error, key_file_path)};

  // The key is at the path now, the old one gone: the phrase must be shown even when
  // the rename may not yet be on the storage device.
  print(wallet::wallet_report(address_text, phrase.view(), key_file_path).view());
  if (error) return JobError{wallet::key_file_error_text(*error, key_file_path)};
  return address_text;
}

}  // namespace rr
