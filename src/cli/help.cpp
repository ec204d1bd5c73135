/*
 * Composes the help screens, the version line and the usage error reports as strings; nothing is
 * printed here. Both help screens take their entries from help_entries, which walks the option
 * table, so a new row in the table appears in both without a change here. Styled pieces go through
 * Painter, and the layout is the same with styling on or off.
 */
#include "cli/help.h"

#include <algorithm>
#include <vector>

#include "cli/options.h"

namespace rr::cli {
namespace {

// One entry of the options list: its plain left part (for alignment) and the same
// part styled, plus the help text for each help screen.
struct HelpEntry {
  std::string plain;
  std::string styled;
  std::string_view short_help;
  std::string_view long_help;
};

// Value options come first and the two flags last, which is the order on screen. Four spaces stand
// where a flag has "-h, ", so the long names line up.
std::vector<HelpEntry> help_entries(const Painter& painter) {
  std::vector<HelpEntry> entries;
  for (const ValueOption& option : kValueOptions) {
    std::string long_form = std::string("--").append(option.long_name);
    std::string placeholder = std::string("<").append(option.value_name).append(">");
    entries.push_back(
        {"    " + long_form + " " + placeholder,
         "    " + painter.paint(Style::literal, long_form) + " " + painter.paint(Style::placeholder, placeholder),
         option.help, option.help});
  }
  // The braced list holds copies of the flags that end with the loop, but the views stored in the
  // entries stay valid because they point at string literals.
  for (const Flag& flag : {kHelpFlag, kVersionFlag}) {
    std::string short_form = {'-', flag.short_name};
    std::string long_form = "--" + std::string(flag.long_name);
    entries.push_back({short_form + ", " + long_form,
                       painter.paint(Style::literal, short_form) + ", " + painter.paint(Style::literal, long_form),
                       flag.short_help, flag.long_help});
  }
  return entries;
}

std::string usage_line(std::string_view invocation_name, const Painter& painter) {
  return painter.paint(Style::heading, "Usage:") + " " + painter.paint(Style::literal, invocation_name) +
         " [OPTIONS]\n";
}

std::string quoted(std::string_view text, Style style, const Painter& painter) {
  return std::string("'").append(painter.paint(style, text)).append("'");
}

}  // namespace

std::string render_short_help(std::string_view invocation_name, const Painter& painter) {
  const std::vector<HelpEntry> entries = help_entries(painter);
  // Widths come from the plain part, since escape bytes in the styled one would count without
  // taking up a column. The widest entry has 35 characters, so "-h, --help" with 10 gets 35 - 10 +
  // 2 = 27 spaces.
  size_t widest = 0;
  for (const HelpEntry& entry : entries) widest = std::max(widest, entry.plain.size());

  std::string text = usage_line(invocation_name, painter);
  text += '\n' + painter.paint(Style::heading, "Options:") + "\n";
  for (const HelpEntry& entry : entries) {
    text += "  " + entry.styled + std::string(widest - entry.plain.size() + 2, ' ');
    text += entry.short_help;
    text += '\n';
  }
  return text;
}

std::string render_long_help(std::string_view invocation_name, const Painter& painter) {
  std::string text = std::string(kCommandDescription) + "\n\n" + usage_line(invocation_name, painter);
  text += '\n' + painter.paint(Style::heading, "Options:") + "\n";
  // Puts the blank line before each entry but the first, so that none trails the last.
  bool first = true;
  for (const HelpEntry& entry : help_entries(painter)) {
    if (!first) text += '\n';
    first = false;
    text += "  " + entry.styled + "\n          ";
    text += entry.long_help;
    text += '\n';
  }
  return text;
}

// RR_COMMAND_VERSION is the project's version, which the build defines for this file.
std::string render_version() { return std::string(kCommandName) + " " RR_COMMAND_VERSION "\n"; }

// The message and the tip each end their own line, and the parts that follow open with a newline,
// which gives the blank lines in between.
std::string usage_error_text(const UsageError& error, std::string_view invocation_name, const Painter& painter) {
  std::string message;
  bool with_usage = true;
  switch (error.kind) {
    case UsageErrorKind::unexpected_argument:
      message = "unexpected argument " + quoted(error.subject, Style::invalid, painter) + " found";
      break;
    case UsageErrorKind::value_required:
      message = "a value is required for " + quoted(error.subject, Style::invalid, painter) + " but none was supplied";
      // The one kind whose report goes straight to the "For more information" line.
      with_usage = false;
      break;
    case UsageErrorKind::used_multiple_times:
      message = "the argument " + quoted(error.subject, Style::invalid, painter) + " cannot be used multiple times";
      break;
    case UsageErrorKind::invalid_utf8: message = "invalid UTF-8 was detected in one or more arguments"; break;
    case UsageErrorKind::unexpected_flag_value:
      message = "unexpected value " + quoted(error.subject, Style::invalid, painter) + " for " +
                quoted(error.flag, Style::invalid, painter) + " found; no more were expected";
      break;
  }

  std::string text = painter.paint(Style::error, "error:") + " " + message + "\n";
  if (error.suggestion) {
    text += "\n  " + painter.paint(Style::valid, "tip:") +
            " a similar argument exists: " + quoted(*error.suggestion, Style::valid, painter) + "\n";
  }
  if (with_usage) text += '\n' + usage_line(invocation_name, painter);
  text += "\nFor more information, try '" + painter.paint(Style::literal, "--help") + "'.\n";
  return text;
}

}  // namespace rr::cli
