#include "args.h"

#include <unistd.h>

#include <vector>

#include "command_line.h"
#include "style.h"

namespace rr {

cli::CommandLineOutcome parse_args(int argc, const char* const* argv) {
  const std::vector<std::string_view> elements(argv, argv + argc);
  const cli::StyleEnvironment environment = cli::read_style_environment();
  const cli::Styling styling{cli::styling_wanted(environment, ::isatty(STDOUT_FILENO) == 1),
                             cli::styling_wanted(environment, ::isatty(STDERR_FILENO) == 1)};
  return cli::interpret_command_line(elements, styling);
}

}  // namespace rr
