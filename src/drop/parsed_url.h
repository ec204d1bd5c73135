#pragma once
// A URL as libcurl's URL parser understands it, so that what is checked here is
// what the HTTP client will request.

#include <optional>
#include <string>

#include <curl/curl.h>

#include "net/curl_handles.h"

namespace rr::drop {

class ParsedUrl {
 public:
  /// Empty when `text` is not an absolute URL that libcurl accepts; `flags` as for
  /// curl_url_set (CURLU_NON_SUPPORT_SCHEME to allow any scheme).
  [[nodiscard]] static std::optional<ParsedUrl> parse(const std::string& text, unsigned flags = 0);

  /// The part `which` (flags as for curl_url_get), or empty when the URL has none.
  [[nodiscard]] std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const;

 private:
  explicit ParsedUrl(CURLU* url) : url_(url) {}
  net::UrlHandle url_;
};

}  // namespace rr::drop
