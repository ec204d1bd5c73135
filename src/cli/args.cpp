#include "args.h"

#include <unistd.h>

#include <vector>

#include "main/output.h"
#include "command_line.h"
#include "style.h"

namespace rr {

Args parse_args(int argc, const char* const* argv) {
  const std::vector<std::string_view> elements(argv, argv + argc);
  const cli::StyleEnvironment environment = cli::read_style_environment();
  const cli::Styling styling{cli::styling_wanted(environment, ::isatty(STDOUT_FILENO) == 1),
                             cli::styling_wanted(environment, ::isatty(STDERR_FILENO) == 1)};

  cli::CommandLineOutcome outcome = cli::interpret_command_line(elements, styling);
  if (Args* args = std::get_if<Args>(&outcome)) return std::move(*args);

  const cli::Printout& printout = std::get<cli::Printout>(outcome);
  if (printout.stream == cli::Stream::standard_output) {
    out::report(printout.text);
  } else {
    out::complain(printout.text);
  }
  out::exit_with(printout.exit_status);
}

}  // namespace rr
