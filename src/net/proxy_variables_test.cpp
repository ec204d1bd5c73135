/*
 * Checks the choice of a proxy variable against maps that take the place of the environment, and
 * then the lookup in the real one. Each table row pairs the variables that are set with the result
 * expected when A, b and C are tried in that order.
 */
#include "net/proxy_variables.h"

#include <array>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace rr::net {
namespace {

// A proxy is usable here when it is not empty and has no space.
std::optional<std::string> usable(std::string_view value) {
  if (value.empty() || value.find(' ') != std::string_view::npos) return std::nullopt;
  return "proxy " + std::string(value);
}

TEST(ProxyVariables, TakesTheFirstSetAndUsableValueInOrder) {
  constexpr std::array kNames = {"A", "b", "C"};
  const struct {
    std::map<std::string, std::string> environment;
    std::optional<std::string> proxy;
  } cases[] = {
      {{}, std::nullopt},
      {{{"D", "d"}}, std::nullopt},
      {{{"C", "c"}}, "proxy c"},
      {{{"A", "a"}, {"b", "b"}, {"C", "c"}}, "proxy a"},
      {{{"A", ""}, {"b", "b"}}, "proxy b"},
      {{{"A", "a a"}, {"b", ""}, {"C", "c"}}, "proxy c"},
      {{{"a", "a"}, {"B", "b"}}, std::nullopt},  // names are looked up as given
      {{{"A", ""}, {"b", "x y"}, {"C", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The pointer handed out refers to the string inside the map, so it stays valid while the case
    // does.
    const EnvironmentLookup lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(first_usable_proxy(lookup, kNames, usable), c.proxy) << testing::PrintToString(c.environment);
  }
}

TEST(ProxyVariables, ReadsTheProcessEnvironment) {
  // The reads below mean nothing unless both names are in the expected state, so a failure here
  // ends the test.
  ASSERT_EQ(setenv("RR_NET_TEST_PROXY", "http://p.test:1", 1), 0);
  ASSERT_EQ(unsetenv("RR_NET_TEST_UNSET"), 0);
  EXPECT_STREQ(process_environment("RR_NET_TEST_PROXY"), "http://p.test:1");
  EXPECT_EQ(process_environment("RR_NET_TEST_UNSET"), nullptr);
}

}  // namespace
}  // namespace rr::net
