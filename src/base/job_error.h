#pragma once
// What a job hands back to the run sequence for a failure. Jobs never end the process
// for a failure they handle: they return it, so that every secret they hold is wiped
// by its destructor on the way out.

#include <string>

namespace rr::base {

/// A handled failure that ends the run with status 1: the text for standard error
/// (whole lines; empty when the job has nothing to say). Not a failure family of
/// kinds: each job turns its own failure (PhraseError, KeyFileError, HubError,
/// DropError) into its lines by that family's text function, and the run sequence
/// only prints them.
struct JobError {
  std::string message;
};

}  // namespace rr::base
