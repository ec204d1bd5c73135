#include "main/output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace rr::out {

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // never loop on a write that makes no progress
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free descriptor, which is `fd` itself.
      if (::open("/dev/null", O_RDWR) != fd) internal_failure("cannot open /dev/null");
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Not dumpable: no core file, and no ptrace attachment but by a privileged tracer.
  // The core limit of 0 holds even where the system dumps such processes as well.
  const struct rlimit no_core{0, 0};
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0)
    internal_failure("cannot keep secrets out of core files: " + os_error_text(errno));
}

void report(std::string_view lines) {
  if (int error = write_fully(STDOUT_FILENO, lines); error != 0)
    internal_failure("failed printing to stdout: " + os_error_text(error));
}

void complain(std::string_view lines) {
  (void)write_fully(STDERR_FILENO, lines);
}

void exit_with(int status) {
  // Standard output is written through on every report, so there is nothing to flush.
  std::_Exit(status);
}

void internal_failure(std::string_view message) {
  std::string line = "internal failure: ";
  line += message;
  line += '\n';
  complain(line);
  exit_with(101);
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace rr::out
