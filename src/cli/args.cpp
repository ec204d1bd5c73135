/*
 * Connects the process to the pure command-line parser and later blanks secrets in the argument
 * vector. Parsing has to come first, because hiding overwrites the very characters that parsing
 * reads.
 */
#include "cli/args.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/style.h"

namespace rr {

cli::CommandLineOutcome parse_args(int argc, const char* const* argv) {
  // These are views into `argv`, not copies of its strings.
  const std::vector<std::string_view> elements(argv, argv + argc);
  const cli::StyleEnvironment environment = cli::read_style_environment();
  const cli::Styling styling{cli::styling_wanted(environment, ::isatty(STDOUT_FILENO) == 1),
                             cli::styling_wanted(environment, ::isatty(STDERR_FILENO) == 1)};
  return cli::interpret_command_line(elements, styling);
}

namespace {

// Overwrites with '*' the value of an argument "--<option>=..." and every argument
// after element 0 that equals `value`.
void hide_value(int argc, char** argv, std::string_view option, std::string_view value) {
  // `value` must not be a view into `argv`: the first overwrite would change it, and later equal
  // arguments would no longer match.
  const std::string attached_form = "--" + std::string(option) + "=";
  for (int i = 1; i < argc; ++i) {
    char* element = argv[i];
    const size_t length = std::strlen(element);
    const std::string_view text(element, length);
    if (text.starts_with(attached_form)) {
      // Hidden whatever the value is: "--phrase=abc" has 12 characters, keeps the first 9 and gets
      // 3 stars.
      std::memset(element + attached_form.size(), '*', length - attached_form.size());
    } else if (!value.empty() && text == value) {
      std::memset(element, '*', length);
    }
  }
}

}  // namespace

void hide_phrase(int argc, char** argv, std::string_view phrase) { hide_value(argc, argv, "phrase", phrase); }

void hide_drop_code(int argc, char** argv, std::string_view drop_code) {
  hide_value(argc, argv, "drop-code", drop_code);
}

}  // namespace rr
