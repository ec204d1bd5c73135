#include "cli/args.h"
#include "main/output.h"
#include "main/run_sequence.h"

int main(int argc, char** argv) {
  rr::out::prepare_process();
  rr::out::exit_with(rr::run_jobs(rr::parse_args(argc, argv)));
}
