#include "cli/args.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "cli/command_line.h"
#include "cli/style.h"

namespace rr {

cli::CommandLineOutcome parse_args(int argc, const char* const* argv) {
  const std::vector<std::string_view> elements(argv, argv + argc);
  const cli::StyleEnvironment environment = cli::read_style_environment();
  const cli::Styling styling{cli::styling_wanted(environment, ::isatty(STDOUT_FILENO) == 1),
                             cli::styling_wanted(environment, ::isatty(STDERR_FILENO) == 1)};
  return cli::interpret_command_line(elements, styling);
}

void hide_phrase(int argc, char** argv, std::string_view phrase) {
  constexpr std::string_view kAttachedForm = "--phrase=";
  for (int i = 1; i < argc; ++i) {
    char* element = argv[i];
    const size_t length = std::strlen(element);
    const std::string_view text(element, length);
    if (text.starts_with(kAttachedForm)) {
      std::memset(element + kAttachedForm.size(), '*', length - kAttachedForm.size());
    } else if (!phrase.empty() && text == phrase) {
      std::memset(element, '*', length);
    }
  }
}

}  // namespace rr
