#include "main/output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
