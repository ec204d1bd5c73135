#pragma once
// A URL as libcurl's URL parser understands it, so that what is checked here is
// what the HTTP clients will request. Its path is kept as written: releases of
// libcurl differ over which segments are dot segments ("%2E" is one since 8), so
// removing them is the program's own work (net/url_reference.h).

#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "base/secret_text.h"
#include "net/curl_handles.h"

namespace rr::net {

class ParsedUrl {
 public:
  /// Empty when `text` is not an absolute URL that libcurl accepts (a NUL byte
  /// included); `flags` as for curl_url_set (CURLU_NON_SUPPORT_SCHEME to allow any
  /// scheme), CURLU_PATH_AS_IS always.
  [[nodiscard]] static std::optional<ParsedUrl> parse(std::string_view text, unsigned flags = 0);

  /// The part `which` (flags as for curl_url_get), or empty when the URL has none.
  [[nodiscard]] std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const;
  /// As part, for a part that may hold a secret (the whole URL of a drop request).
  [[nodiscard]] std::optional<base::SecretText> secret_part(CURLUPart which, unsigned flags = 0) const;

 private:
  explicit ParsedUrl(CURLU* url);
  // Sets the whole URL to `text`. The program's copy of `text` is wiped; libcurl
  // keeps its own in the handle.
  [[nodiscard]] bool set(std::string_view text, unsigned flags);
  // The part `which` as libcurl gives it (wiped as it is freed), or null.
  [[nodiscard]] CurlText text_of(CURLUPart which, unsigned flags) const;
  UrlHandle url_;
};

}  // namespace rr::net
