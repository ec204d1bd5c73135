/*
 * Reads the environment through getenv; the string stays the environment's own, so a later setenv
 * can invalidate it.
 */
#include "net/proxy_variables.h"

#include <cstdlib>

namespace rr::net {

const char* process_environment(const char* name) { return std::getenv(name); }

}  // namespace rr::net
