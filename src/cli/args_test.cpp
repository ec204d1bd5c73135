#include "cli/args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rr {
namespace {

const std::string kPhrase = "test test test test test test test test test test test junk";
const std::string kStars(kPhrase.size(), '*');

// Runs `hide` for `secret` on an argument vector of `arguments` and checks that it holds
// `hidden` afterwards, overwritten where each element stands.
void expect_hidden(void (*hide)(int, char**, std::string_view), const std::vector<std::string>& arguments,
                   const std::string& secret, const std::vector<std::string>& hidden) {
  std::vector<std::string> storage = arguments;
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  std::vector<const char*> places(argv.begin(), argv.end());
  hide(static_cast<int>(argv.size()), argv.data(), secret);
  EXPECT_EQ(storage, hidden) << testing::PrintToString(arguments);
  EXPECT_EQ(std::vector<const char*>(argv.begin(), argv.end()), places);
}

TEST(HidePhrase, OverwritesEveryPlaceThatCarriesThePhraseInPlace) {
  const struct {
    std::vector<std::string> arguments;
    std::string phrase;
    std::vector<std::string> hidden;
  } cases[] = {
      {{"rr", "--phrase", kPhrase}, kPhrase, {"rr", "--phrase", kStars}},
      {{"rr", "--phrase=" + kPhrase}, kPhrase, {"rr", "--phrase=" + kStars}},
      {{"rr", "--drop-code", "c", "--phrase", kPhrase, "--hf-repo", "r"}, kPhrase,
       {"rr", "--drop-code", "c", "--phrase", kStars, "--hf-repo", "r"}},
      {{kPhrase, "--phrase", kPhrase}, kPhrase, {kPhrase, "--phrase", kStars}},  // element 0 is the program
      {{"rr", "--drop-code", "same", "--phrase", "same"}, "same", {"rr", "--drop-code", "****", "--phrase", "****"}},
      {{"rr", "--phrase="}, "", {"rr", "--phrase="}},
      {{"rr", "--phrase", ""}, "", {"rr", "--phrase", ""}},
  };
  for (const auto& c : cases) expect_hidden(hide_phrase, c.arguments, c.phrase, c.hidden);
}

TEST(HideDropCode, OverwritesEveryPlaceThatCarriesTheCodeInPlace) {
  const struct {
    std::vector<std::string> arguments;
    std::string code;
    std::vector<std::string> hidden;
  } cases[] = {
      {{"rr", "--drop-code", "CODE-1"}, "CODE-1", {"rr", "--drop-code", "******"}},
      {{"rr", "--drop-code=CODE-1", "--drop-wallet", "0xab"}, "CODE-1",
       {"rr", "--drop-code=******", "--drop-wallet", "0xab"}},
      {{"rr", "--create-wallet", "k", "--drop-code", "c0de"}, "c0de",
       {"rr", "--create-wallet", "k", "--drop-code", "****"}},
      {{"c0de", "--drop-code", "c0de"}, "c0de", {"c0de", "--drop-code", "****"}},  // element 0 is the program
      {{"rr", "--drop-code=-x", "--phrase=p"}, "-x", {"rr", "--drop-code=**", "--phrase=p"}},
      {{"rr", "--drop-code="}, "", {"rr", "--drop-code="}},
  };
  for (const auto& c : cases) expect_hidden(hide_drop_code, c.arguments, c.code, c.hidden);
}

}  // namespace
}  // namespace rr
