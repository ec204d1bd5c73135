#pragma once

#include "cli/args.h"

namespace rr {

/// Runs the job group that the options select, in the fixed order of precedence:
/// the recovery phrase, then the model pair, then the drop code. The phrase and
/// model jobs end the process themselves; otherwise this returns once the drop
/// group has succeeded, or at once when nothing is selected.
void run_jobs(Args args);

}  // namespace rr
