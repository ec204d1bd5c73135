#pragma once
// Broken assumptions: reported on standard error, then the process ends at once
// with status 101.

#include <string>
#include <string_view>

namespace rr::base {

/// Writes "internal failure: " + `message` as one line to standard error, clears
/// the vector registers (base/vector_registers.h) and ends the process with status 101.
[[noreturn]] void internal_failure(std::string_view message);

}  // namespace rr::base

/// Checks a condition that cannot fail unless the program itself is broken; on in
/// every build type.
#define RR_ASSERT(condition)                                                              \
  do {                                                                                    \
    if (!(condition))                                                                     \
      ::rr::base::internal_failure(std::string(__FILE__ ":") + std::to_string(__LINE__) + \
                                   ": assertion failed: " #condition);                    \
  } while (false)
