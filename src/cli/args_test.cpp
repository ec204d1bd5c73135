#include "cli/args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rr {
namespace {

const std::string kPhrase = "test test test test test test test test test test test junk";
const std::string kStars(kPhrase.size(), '*');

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
  for (const auto& c : cases) {
    std::vector<std::string> storage = c.arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    std::vector<const char*> places(argv.begin(), argv.end());
    hide_phrase(static_cast<int>(argv.size()), argv.data(), c.phrase);
    EXPECT_EQ(storage, c.hidden) << testing::PrintToString(c.arguments);
    EXPECT_EQ(std::vector<const char*>(argv.begin(), argv.end()), places);  // overwritten where it stands
  }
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
  for (const auto& c : cases) {
    std::vector<std::string> storage = c.arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    std::vector<const char*> places(argv.begin(), argv.end());
    hide_drop_code(static_cast<int>(argv.size()), argv.data(), c.code);
    EXPECT_EQ(storage, c.hidden) << testing::PrintToString(c.arguments);
    EXPECT_EQ(std::vector<const char*>(argv.begin(), argv.end()), places);  // overwritten where it stands
  }
}

}  // namespace
}  // namespace rr
