#pragma once
// The parsed command line and the entry point's way of getting it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/secret_text.h"

namespace rr {

/// The command line: each field present exactly when its option was given. The secret
/// values (phrase, drop code) are held in wiping text from the moment they are parsed.
struct Args {
  std::optional<std::string> hf_repo;
  std::optional<std::string> hf_model_name;
  std::optional<std::string> model_cache;
  std::optional<base::SecretText> phrase;
  std::optional<std::string> create_wallet;
  std::optional<base::SecretText> drop_code;
  std::optional<std::string> drop_wallet;
};

namespace cli {

enum class Stream { standard_output, standard_error };

/// Text to print before ending the process: help, version or a usage-error report.
struct Printout {
  Stream stream;
  int exit_status;
  std::string text;
};

using CommandLineOutcome = std::variant<Args, Printout>;

}  // namespace cli

/// Parses the process's argument vector, styling a printout for the stream it goes to
/// as the environment and that stream ask. Returns the arguments of a valid command
/// line that asks for neither help nor version; otherwise the help, the version or
/// the usage-error report with its stream and exit status (0 or 2). Prints nothing.
[[nodiscard]] cli::CommandLineOutcome parse_args(int argc, const char* const* argv);

/// Overwrites with '*', in place, every character of the argument vector that carries
/// `phrase` once it is parsed, so that the process list stops showing it: the value of
/// an argument "--phrase=...", and every argument after element 0 that equals the
/// phrase (the one after "--phrase" among them). The lengths stay; nothing is read
/// from the vector afterwards.
void hide_phrase(int argc, char** argv, std::string_view phrase);

/// The same for the drop code: the value of "--drop-code=...", and every argument
/// after element 0 that equals the code, so that nobody who reads the process list can
/// redeem it first.
void hide_drop_code(int argc, char** argv, std::string_view drop_code);

}  // namespace rr
