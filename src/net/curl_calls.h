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
  return guarded_callback<size_t>(
      0, [&] { return std::forward<Take>(take)(std::string_view(data, length)) ? length : 0; });
}

/// libcurl's header callback for a transfer whose callback pointer is a `Receiver`:
/// each header line goes to its `bool take_header_line(std::string_view)`, as `take_data` says.
template <typename Receiver>
[[nodiscard]] size_t header_line_callback(char* data, size_t size, size_t count, void* receiver) noexcept {
  return take_data(data, size, count, [receiver](std::string_view line) {
    return static_cast<Receiver*>(receiver)->take_header_line(line);
  });
}

/// libcurl's write callback for a transfer whose callback pointer is a `Receiver`: each
/// piece of the body goes to its `bool take_body(std::string_view)`, as `take_data` says.
template <typename Receiver>
[[nodiscard]] size_t body_callback(char* data, size_t size, size_t count, void* receiver) noexcept {
  return take_data(data, size, count,
                   [receiver](std::string_view bytes) { return static_cast<Receiver*>(receiver)->take_body(bytes); });
}

}  // namespace rr::net
