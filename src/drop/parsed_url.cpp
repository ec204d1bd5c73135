/*
 * Wraps a libcurl URL handle: parse returns an object only after libcurl has accepted the text, so
 * part can rely on a filled handle.
 */
#include "drop/parsed_url.h"

namespace rr::drop {

std::optional<ParsedUrl> ParsedUrl::parse(const std::string& text, unsigned flags) {
  ParsedUrl url(curl_url());
  if (!url.url_ || curl_url_set(url.url_.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
  return url;
}

std::optional<std::string> ParsedUrl::part(CURLUPart which, unsigned flags) const {
  char* text = nullptr;
  if (curl_url_get(url_.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
  // The text belongs to libcurl's allocator, so it is copied and then released with curl_free.
  std::string copy(text);
  curl_free(text);
  return copy;
}

}  // namespace rr::drop
