#include "wallet/wallet_jobs.h"

#include <functional>
#include <regex>
#include <string_view>

#include <gtest/gtest.h>

#include "test_support/scratch_folder.h"

namespace rr {
namespace {

using base::JobError;

const std::string kTestJunk = "test test test test test test test test test test test junk";
const std::string kTestJunkKeyLine = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n";

// What a job did: the lines it printed and the failure it returned, if any.
struct Ending {
  std::string printed;
  std::optional<JobError> failure;
};

Ending phrase_job(const std::string& phrase) {
  Ending ending;
  ending.failure =
      show_phrase_key(base::SecretText::copy_of(phrase), [&](std::string_view lines) { ending.printed += lines; });
  return ending;
}

Ending wallet_job(const std::string& key_file_path) {
  Ending ending;
  auto created = new_wallet(key_file_path, [&](std::string_view lines) { ending.printed += lines; });
  if (auto* failure = std::get_if<JobError>(&created)) {
    ending.failure = *failure;
  } else {
    // The returned address is the one the report names.
    EXPECT_TRUE(ending.printed.starts_with("Your account address: " + std::get<std::string>(created) + "\n"));
  }
  return ending;
}

// The jobs return their failures (message and status) instead of ending the process,
// and print only through the sink they are given: a failure prints nothing there.
TEST(WalletJobs, ReturnFailuresAndPrintThroughTheSink) {
  const test_support::ScratchFolder scratch_folder;
  const std::string scratch = scratch_folder.path().string();
  const std::string missing = scratch + "/missing/node.key";
  const struct {
    std::string label;
    std::function<Ending()> job;
    std::string printed;  // a regular expression for the whole printout
    std::optional<std::string> failure;
  } cases[] = {
      {"phrase job", [] { return phrase_job(kTestJunk); }, kTestJunkKeyLine, std::nullopt},
      {"phrase job, word count", [] { return phrase_job("abandon"); }, "",
       "Recovery phrase has an invalid word count: 1. Word count must be 12, 15, 18, 21, or 24\n"},
      {"phrase job, checksum", [] { return phrase_job(std::string(kTestJunk).replace(55, 4, "zoo")); }, "",
       "Invalid recovery phrase: the mnemonic has an invalid checksum\n"},
      {"wallet creation", [&] { return wallet_job(scratch + "/node.key"); },
       "Your account address: 0x[0-9a-fA-F]{40}\n"
       "IMPORTANT: Please save your recovery phrase\n"
       "You will need it to restore your node if necessary\n"
       "Your recovery phrase: [a-z]+( [a-z]+){11}\n"
       "Your private key stored at \"" +
           scratch + "/node.key\"\n",
       std::nullopt},
      {"wallet creation, missing folder", [&] { return wallet_job(missing); }, "",
       "Couldn't create " + missing + ": No such file or directory (os error 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Ending ending = c.job();
    EXPECT_TRUE(std::regex_match(ending.printed, std::regex(c.printed))) << ending.printed;
    ASSERT_EQ(ending.failure.has_value(), c.failure.has_value());
    if (c.failure) {
      EXPECT_EQ(ending.failure->message, *c.failure);
    }
  }
}

}  // namespace
}  // namespace rr
