#pragma once
// Calls between the program and libcurl that fail one way: an option that libcurl
// refuses is a broken assumption about the library, and no exception ever unwinds
// through libcurl from a callback.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "base/internal_failure.h"

namespace rr::net {

/// Sets `option` of `handle` to `value`; ends the process as an internal failure
/// when libcurl refuses it.
template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  const CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK)
    base::internal_failure(std::string("libcurl refused option ") + std::to_string(option) + ": " +
                           curl_easy_strerror(result));
}

/// What a libcurl callback returns: the result of `step`, or `on_exception` when
/// `step` throws.
template <typename Result, typename Step>
[[nodiscard]] Result guarded_callback(Result on_exception, Step&& step) noexcept {
  try {
    return std::forward<Step>(step)();
  } catch (...) {
    return on_exception;
  }
}

/// What a header or body callback returns for the `size` * `count` bytes at `data`:
/// all of them when `take` accepts them, 0 (libcurl then ends the transfer with a
/// write error) when it returns false or throws.
template <typename Take>
[[nodiscard]] size_t take_data(char* data, size_t size, size_t count, Take&& take) noexcept {
  const size_t length = size * count;
  return guarded_callback<size_t>(0, [&] { return std::forward<Take>(take)(std::string_view(data, length)) ? length : 0; });
}

}  // namespace rr::net
