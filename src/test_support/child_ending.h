#pragma once
// Tests only: running steps in a child process and telling how it ended, and the user
// nobody that such steps become to test permissions.

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace rr::test_support {

/// The user nobody, whom tests of permissions become when they run as root and whom
/// they give files of another user.
inline constexpr uid_t kNobody = 65534;

/// The signal that ended a child process that ran `steps` and then left with status 0;
/// 0 when it left so, -1 when it could not be run or left otherwise. The child makes
/// no core file.
inline int signal_that_ended(const std::function<void()>& steps) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};  // SIGQUIT would leave a core file
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    steps();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

/// For steps in a child process that test permissions, which root passes whatever
/// they are: when running as root, becomes the user nobody. False when that failed.
[[nodiscard]] inline bool become_nobody_if_root() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace rr::test_support
