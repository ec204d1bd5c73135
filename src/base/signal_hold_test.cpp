#include "base/signal_hold.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support/child_ending.h"

namespace rr::base {
namespace {

// Leaves the child with a status that signal_that_ended tells from a signal: -1.
void not_expected_here() { ::_exit(1); }

TEST(TerminationSignalHold, ASignalWaitsUntilTheHoldEndsAndThenActs) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // Not held: the signal ends the child at once.
    EXPECT_EQ(test_support::signal_that_ended([signal] {
                ::raise(signal);
                not_expected_here();
              }),
              signal);
    // Held, nested: the child lives on until the outer hold ends.
    EXPECT_EQ(test_support::signal_that_ended([signal] {
                {
                  const TerminationSignalHold outer;
                  {
                    const TerminationSignalHold inner;
                    ::raise(signal);
                  }
                  sigset_t pending;
                  if (::sigpending(&pending) != 0 || sigismember(&pending, signal) != 1) not_expected_here();
                }
                not_expected_here();
              }),
              signal);
    // An ignored signal stays ignored.
    EXPECT_EQ(test_support::signal_that_ended([signal] {
                ::signal(signal, SIG_IGN);
                const TerminationSignalHold hold;
                ::raise(signal);
              }),
              0);
  }
}

TEST(TerminationSignalHold, OtherSignalsAndTheMaskFromBeforeAreKept) {
  EXPECT_EQ(
      test_support::signal_that_ended([] {
        sigset_t before;
        sigemptyset(&before);
        sigaddset(&before, SIGUSR1);
        sigaddset(&before, SIGTERM);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        {
          const TerminationSignalHold hold;  // held and let go at once
        }
        sigset_t after;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
        // SIGTERM was blocked before the hold and stays so; SIGINT was not and is free again.
        if (sigismember(&after, SIGUSR1) != 1 || sigismember(&after, SIGTERM) != 1 || sigismember(&after, SIGINT) != 0)
          not_expected_here();
        const TerminationSignalHold hold;
        ::raise(SIGUSR2);  // not one of them: it ends the child at once
        not_expected_here();
      }),
      SIGUSR2);
}

}  // namespace
}  // namespace rr::base
