#include "base/signal_hold.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace rr::base {
namespace {

// What a child that ran `steps` and then left with status 0 came to: "exit N" or
// "signal N".
std::string ending_of(const std::function<void()>& steps) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};  // SIGQUIT would leave a core file
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    steps();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "exit " + std::to_string(WEXITSTATUS(status));
}

// Leaves the child with `status` when it gets here.
void reached(int status) { ::_exit(status); }

TEST(TerminationSignalHold, ASignalWaitsUntilTheHoldEndsAndThenActs) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string expected = "signal " + std::to_string(signal);
    // Not held: the signal ends the child at once.
    EXPECT_EQ(ending_of([signal] {
                ::raise(signal);
                reached(3);
              }),
              expected);
    // Held, nested: the child lives on until the outer hold ends.
    EXPECT_EQ(ending_of([signal] {
                {
                  const TerminationSignalHold outer;
                  {
                    const TerminationSignalHold inner;
                    ::raise(signal);
                  }
                  sigset_t pending;
                  if (::sigpending(&pending) != 0 || sigismember(&pending, signal) != 1) reached(4);
                }
                reached(5);
              }),
              expected);
    // An ignored signal stays ignored.
    EXPECT_EQ(ending_of([signal] {
                ::signal(signal, SIG_IGN);
                { const TerminationSignalHold hold; ::raise(signal); }
                reached(6);
              }),
              "exit 6");
  }
}

TEST(TerminationSignalHold, OtherSignalsAndTheMaskFromBeforeAreKept) {
  EXPECT_EQ(ending_of([] {
              sigset_t before;
              sigemptyset(&before);
              sigaddset(&before, SIGUSR1);
              sigaddset(&before, SIGTERM);
              ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
              { const TerminationSignalHold hold; }
              sigset_t after;
              ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
              // SIGTERM was blocked before the hold and stays so; SIGINT was not and is free again.
              if (sigismember(&after, SIGUSR1) != 1 || sigismember(&after, SIGTERM) != 1 ||
                  sigismember(&after, SIGINT) != 0)
                reached(7);
              { const TerminationSignalHold hold; ::raise(SIGUSR2); }
              reached(8);
            }),
            "signal " + std::to_string(SIGUSR2));
}

}  // namespace
}  // namespace rr::base
