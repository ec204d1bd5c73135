#pragma once
// The pure core of command-line parsing: an argument vector in, an outcome out.
// Nothing here reads the environment, prints or exits.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/args.h"

namespace rr::cli {

/// Whether each stream gets ANSI styling.
struct Styling {
  bool standard_output = false;
  bool standard_error = false;
};

/// Interprets a whole argument vector, element 0 included (it names the program in
/// usage lines). Every vector yields either `Args` or a printout.
[[nodiscard]] CommandLineOutcome interpret_command_line(std::span<const std::string_view> argv, Styling styling);

/// The name shown in usage lines: the final component of `argv0`, or the command's
/// own name when there is none or it is not valid UTF-8.
[[nodiscard]] std::string invocation_name(std::optional<std::string_view> argv0);

/// The long option (with "--") most similar to `name` (given without "--") when its
/// Jaro similarity exceeds 0.7.
[[nodiscard]] std::optional<std::string> similar_long_option(std::string_view name);

}  // namespace rr::cli
