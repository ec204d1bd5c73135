#pragma once
// The texts the command line prints: help screens, version line, usage errors.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/style.h"

namespace rr::cli {

/// The short help (-h): usage line and one aligned line per option.
[[nodiscard]] std::string render_short_help(std::string_view invocation_name, const Painter& painter);

/// The long help (--help): description, usage line and each option with its help
/// text on a line of its own.
[[nodiscard]] std::string render_long_help(std::string_view invocation_name, const Painter& painter);

/// "RovivuzoRudez <version>\n", the project's version, whatever the invocation name.
[[nodiscard]] std::string render_version();

enum class UsageErrorKind {
  unexpected_argument,    // subject: the argument as typed
  value_required,         // subject: the option in its help form
  used_multiple_times,    // subject: the option in its help form
  invalid_utf8,           // no subject
  unexpected_flag_value,  // subject: the attached value; flag: "--help" or "--version"
};

struct UsageError {
  [[nodiscard]] static UsageError unexpected_argument(std::string argument,
                                                      std::optional<std::string> suggestion = std::nullopt) {
    return {UsageErrorKind::unexpected_argument, std::move(argument), {}, std::move(suggestion)};
  }
  [[nodiscard]] static UsageError value_required(std::string option) {
    return {UsageErrorKind::value_required, std::move(option), {}, std::nullopt};
  }
  [[nodiscard]] static UsageError used_multiple_times(std::string option) {
    return {UsageErrorKind::used_multiple_times, std::move(option), {}, std::nullopt};
  }
  [[nodiscard]] static UsageError invalid_utf8() { return {UsageErrorKind::invalid_utf8, {}, {}, std::nullopt}; }
  [[nodiscard]] static UsageError unexpected_flag_value(std::string value, std::string flag) {
    return {UsageErrorKind::unexpected_flag_value, std::move(value), std::move(flag), std::nullopt};
  }

  UsageErrorKind kind;
  std::string subject;
  std::string flag;
  std::optional<std::string> suggestion;  // a similar long option, with its "--"

 private:
  UsageError(UsageErrorKind error_kind, std::string error_subject, std::string error_flag,
             std::optional<std::string> similar_option)
      : kind(error_kind),
        subject(std::move(error_subject)),
        flag(std::move(error_flag)),
        suggestion(std::move(similar_option)) {}
};

/// The whole report of a usage error, ending in "For more information, try '--help'.\n".
[[nodiscard]] std::string usage_error_text(const UsageError& error, std::string_view invocation_name,
                                           const Painter& painter);

}  // namespace rr::cli
