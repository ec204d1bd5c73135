#include "net/curl_handles.h"

namespace rr::net {

bool curl_ready() {
  // A function-local static is initialised exactly once, thread-safely.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace rr::net
