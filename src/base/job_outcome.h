#pragma once
// What a job hands back to the run sequence, and where it prints as it goes. Jobs
// never end the process for a failure they handle: they return it, so that every
// secret they hold is wiped by its destructor on the way out.

#include <functional>
#include <string>
#include <string_view>

namespace rr::base {

/// A handled failure that ends the run with status 1: the text for standard error
/// (whole lines; empty when the job has nothing to say).
struct JobError {
  std::string message;
};

/// Takes the report lines that a job prints as it goes, whole lines at a time. The
/// run sequence gives standard output, where a failed write ends the process.
using LineSink = std::function<void(std::string_view lines)>;

}  // namespace rr::base
