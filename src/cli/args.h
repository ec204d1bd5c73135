#pragma once
// The parsed command line and the entry point's way of getting it.

#include <optional>
#include <string>

namespace rr {

/// The command line: each field present exactly when its option was given.
struct Args {
  std::optional<std::string> hf_repo;
  std::optional<std::string> hf_model_name;
  std::optional<std::string> model_cache;
  std::optional<std::string> phrase;
  std::optional<std::string> create_wallet;
  std::optional<std::string> drop_code;
  std::optional<std::string> drop_wallet;
};

/// Parses the process's argument vector. Returns only for a valid command line that
/// asks for neither help nor version; otherwise prints the help, the version or the
/// usage-error report and ends the process with status 0 or 2.
[[nodiscard]] Args parse_args(int argc, const char* const* argv);

}  // namespace rr
