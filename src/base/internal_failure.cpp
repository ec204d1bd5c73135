/*
 * Reports a fatal message on standard error, then ends through _Exit, so no destructors or atexit
 * handlers run.
 */
#include "base/internal_failure.h"

#include <unistd.h>

#include <cstdlib>

#include "base/posix_io.h"
#include "base/vector_registers.h"

namespace rr::base {

void internal_failure(std::string_view message) {
  std::string line = "internal failure: ";
  line += message;
  line += '\n';
  (void)write_fully(STDERR_FILENO, line);
  clear_vector_registers();
  std::_Exit(101);
}

}  // namespace rr::base
