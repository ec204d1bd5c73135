/*
 * Runs hide_phrase and hide_drop_code over whole argument vectors and compares the result with the
 * expected one. The cases cover the attached and the two-element form, empty values, a secret that
 * also appears elsewhere, and element 0, which must stay as it is.
 */
#include "cli/args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rr {
namespace {

const std::string kPhrase = "test test test test test test test test test test test junk";
// Has the length of kPhrase, since hiding keeps lengths. It must be defined after kPhrase, whose
// size it reads.
const std::string kStars(kPhrase.size(), '*');

// Both hide the value of their option as one rule does; a row names which one it runs.
using Hide = void (*)(int, char**, std::string_view);

TEST(HideSecretValues, OverwriteEveryPlaceThatCarriesTheSecretInPlace) {
  const struct {
    Hide hide;
    std::vector<std::string> arguments;
    std::string secret;
    std::vector<std::string> hidden;
  } cases[] = {
      {hide_phrase, {"rr", "--phrase", kPhrase}, kPhrase, {"rr", "--phrase", kStars}},
      {hide_phrase, {"rr", "--phrase=" + kPhrase}, kPhrase, {"rr", "--phrase=" + kStars}},
      {hide_phrase,
       {"rr", "--drop-code", "c", "--phrase", kPhrase, "--hf-repo", "r"},
       kPhrase,
       {"rr", "--drop-code", "c", "--phrase", kStars, "--hf-repo", "r"}},
      // Element 0 is the program.
      {hide_phrase, {kPhrase, "--phrase", kPhrase}, kPhrase, {kPhrase, "--phrase", kStars}},
      {hide_phrase,
       {"rr", "--drop-code", "same", "--phrase", "same"},
       "same",
       {"rr", "--drop-code", "****", "--phrase", "****"}},
      {hide_phrase, {"rr", "--phrase="}, "", {"rr", "--phrase="}},
      {hide_phrase, {"rr", "--phrase", ""}, "", {"rr", "--phrase", ""}},
      {hide_drop_code, {"rr", "--drop-code", "CODE-1"}, "CODE-1", {"rr", "--drop-code", "******"}},
      {hide_drop_code,
       {"rr", "--drop-code=CODE-1", "--drop-wallet", "0xab"},
       "CODE-1",
       {"rr", "--drop-code=******", "--drop-wallet", "0xab"}},
      {hide_drop_code,
       {"rr", "--create-wallet", "k", "--drop-code", "c0de"},
       "c0de",
       {"rr", "--create-wallet", "k", "--drop-code", "****"}},
      // Element 0 is the program.
      {hide_drop_code, {"c0de", "--drop-code", "c0de"}, "c0de", {"c0de", "--drop-code", "****"}},
      {hide_drop_code, {"rr", "--drop-code=-x", "--phrase=p"}, "-x", {"rr", "--drop-code=**", "--phrase=p"}},
      {hide_drop_code, {"rr", "--drop-code="}, "", {"rr", "--drop-code="}},
  };
  // In the rows with "same", hide_phrase also stars the drop code, because a whole argument is
  // matched by its text and not by the option before it.
  for (const auto& c : cases) {
    // A writable copy, as the functions change the characters in place and the table is const.
    std::vector<std::string> storage = c.arguments;
    std::vector<char*> argv;
    // Takes each string by reference so that the pointer leads into `storage`; a copy would leave
    // it dangling. `storage` must not grow from here on. data() ends in a null character, which
    // the length count in the hiding code needs.
    for (std::string& argument : storage) argv.push_back(argument.data());
    const std::vector<char*> places = argv;
    c.hide(static_cast<int>(argv.size()), argv.data(), c.secret);
    // Comparing whole strings also shows that lengths and unrelated arguments are unchanged.
    EXPECT_EQ(storage, c.hidden) << testing::PrintToString(c.arguments);
    EXPECT_EQ(argv, places);  // overwritten where each element stands
  }
}

}  // namespace
}  // namespace rr
