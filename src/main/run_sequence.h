#pragma once

#include "cli/args.h"

namespace rr {

/// Runs the job group that the options select, in the fixed order of precedence:
/// the recovery phrase, then the model pair, then the drop code. Reports go to
/// standard output as the jobs print them; a job's failure stops the group, its
/// message goes to standard error, and its status is returned. Returns 0 when the
/// group succeeded or nothing was selected.
[[nodiscard]] int run_jobs(Args args);

}  // namespace rr
