#pragma once
// Holding termination signals back while the process has something to finish that must
// not be left half done, such as a new file that would otherwise stay behind.

#include <signal.h>

namespace rr::base {

/// The signals that a user or a service manager sends to end a run: SIGINT, SIGTERM,
/// SIGHUP and SIGQUIT.
[[nodiscard]] sigset_t termination_signals();

/// While it lives, the termination signals are blocked in the calling thread: one that
/// comes meanwhile waits. When it ends, the mask from before comes back, and a signal
/// that waited then acts as its disposition says (the default ends the process; an
/// ignored one is dropped). Holds nest: an inner hold that ends leaves the signals
/// blocked for the outer one.
class TerminationSignalHold {
 public:
  TerminationSignalHold();
  ~TerminationSignalHold();
  TerminationSignalHold(const TerminationSignalHold&) = delete;
  TerminationSignalHold& operator=(const TerminationSignalHold&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace rr::base
