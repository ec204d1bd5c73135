#include <utility>
#include <variant>

#include "cli/args.h"
#include "main/output.h"
#include "main/run_sequence.h"

// The whole run: parse the command line, print a printout or run the selected jobs,
// and end the process with the status of the outcome. Only here does a handled
// outcome end the process; jobs return theirs.
int main(int argc, char** argv) {
  rr::out::prepare_process();
  rr::cli::CommandLineOutcome parsed = rr::parse_args(argc, argv);
  if (const auto* printout = std::get_if<rr::cli::Printout>(&parsed)) {
    if (printout->stream == rr::cli::Stream::standard_output) {
      rr::out::report(printout->text);
    } else {
      rr::out::complain(printout->text);
    }
    rr::out::exit_with(printout->exit_status);
  }
  rr::Args& args = std::get<rr::Args>(parsed);
  if (args.phrase) rr::hide_phrase(argc, argv, args.phrase->view());
  if (args.drop_code) rr::hide_drop_code(argc, argv, args.drop_code->view());
  rr::out::exit_with(rr::run_jobs(std::move(args)));
}
