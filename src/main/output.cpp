#include "main/output.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "base/internal_failure.h"
#include "base/posix_io.h"
#include "base/vector_registers.h"

namespace rr::out {

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free descriptor, which is `fd` itself.
      if (::open("/dev/null", O_RDWR) != fd) base::internal_failure("cannot open /dev/null");
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit then fails with EFBIG instead of killing the
  // process, so its failure line is printed and its new file removed.
  std::signal(SIGXFSZ, SIG_IGN);
  // Not dumpable: no core file, and no ptrace attachment but by a privileged tracer.
  // The core limit of 0 holds even where the system dumps such processes as well.
  const rlimit no_core{0, 0};
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0)
    base::internal_failure("cannot keep secrets out of core files: " + base::os_error_text(errno));
}

void report(std::string_view lines) {
  if (int error = base::write_fully(STDOUT_FILENO, lines); error != 0)
    base::internal_failure("failed printing to stdout: " + base::os_error_text(error));
}

void complain(std::string_view lines) { (void)base::write_fully(STDERR_FILENO, lines); }

void exit_with(int status) {
  // Standard output is written through on every report, so there is nothing to flush.
  // Every secret is wiped from memory by now; what a register may still hold goes too.
  base::clear_vector_registers();
  std::_Exit(status);
}

}  // namespace rr::out
