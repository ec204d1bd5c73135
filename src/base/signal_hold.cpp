/*
 * Swaps the calling thread's signal mask on construction and restores it on destruction, so a hold
 * must end on the thread that began it, and nested holds in reverse order.
 */
#include "base/signal_hold.h"

#include <pthread.h>

#include "base/internal_failure.h"

namespace rr::base {

sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, signal);
  return signals;
}

TerminationSignalHold::TerminationSignalHold() {
  const sigset_t signals = termination_signals();
  // Fails only for a bad first argument.
  RR_ASSERT(::pthread_sigmask(SIG_BLOCK, &signals, &previous_) == 0);
}

// SIG_SETMASK, not SIG_UNBLOCK, so signals already blocked beforehand stay blocked.
TerminationSignalHold::~TerminationSignalHold() { RR_ASSERT(::pthread_sigmask(SIG_SETMASK, &previous_, nullptr) == 0); }

}  // namespace rr::base
