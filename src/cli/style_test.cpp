/*
 * Pins the precedence of the styling variables and the exact bytes that Painter adds.
 */
#include "cli/style.h"

#include <gtest/gtest.h>

namespace rr::cli {
namespace {

TEST(StylingWanted, FollowsTheRulesInOrder) {
  using E = StyleEnvironment;
  // Each row sets only the variables it needs; the rest stay unset. An empty value does not count
  // for NO_COLOR and CLICOLOR_FORCE but does for CI, and CLICOLOR_FORCE counts even as "0".
  const struct {
    E environment;
    bool terminal;
    bool expected;
  } cases[] = {
      {E{}, false, false},
      {E{.term = "xterm"}, false, false},
      {E{.term = "xterm"}, true, true},
      {E{.term = "dumb"}, true, false},
      {E{}, true, false},
      {E{.clicolor = "1"}, true, true},
      {E{.ci = ""}, true, true},
      {E{.clicolor = "0", .term = "xterm"}, true, false},
      {E{.clicolor_force = "0"}, false, true},
      {E{.clicolor_force = ""}, false, false},
      {E{.no_color = "1", .clicolor_force = "1", .term = "xterm"}, true, false},
      {E{.no_color = "", .term = "xterm"}, true, true},
      {E{.clicolor_force = "1", .clicolor = "0"}, false, true},
  };
  // The index goes into the message because the rows have no name.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(styling_wanted(cases[i].environment, cases[i].terminal), cases[i].expected) << "case " << i;
}

TEST(Painter, LeavesTextAloneWhenDisabled) {
  EXPECT_EQ(Painter(false).paint(Style::error, "error:"), "error:");
  EXPECT_EQ(Painter(true).paint(Style::error, "error:"), "\x1b[1m\x1b[31merror:\x1b[0m");
}

}  // namespace
}  // namespace rr::cli
