/*
 * Loads a text into a libcurl URL handle and reads its parts back as owned copies. A ParsedUrl
 * leaves parse only after set has succeeded, so the getters always have an accepted URL to read.
 * Both getters go through text_of and differ in the type they copy into.
 */
#include "net/parsed_url.h"

#include "base/internal_failure.h"

namespace rr::net {

// curl_url returns null when memory runs out, which ends here and is not reported as a bad URL.
ParsedUrl::ParsedUrl(CURLU* url) : url_(url) { RR_ASSERT(url_ != nullptr); }

bool ParsedUrl::set(std::string_view text, unsigned flags) {
  // A text holding a NUL byte cannot be handed to the parser whole.
  if (text.find('\0') != std::string_view::npos) return false;
  // libcurl needs a terminated string, which a string_view does not promise. The temporary copy
  // lives until the call returns.
  return curl_url_set(url_.get(), CURLUPART_URL, base::SecretText::copy_of(text).c_str(), flags | CURLU_PATH_AS_IS) ==
         CURLUE_OK;
}

std::optional<ParsedUrl> ParsedUrl::parse(std::string_view text, unsigned flags) {
  ParsedUrl url(curl_url());
  if (!url.set(text, flags)) return std::nullopt;
  return url;
}

CurlText ParsedUrl::text_of(CURLUPart which, unsigned flags) const {
  char* text = nullptr;
  // An absent part is an error code too (CURLUE_NO_QUERY, for instance), so callers see absence
  // and failure alike as null.
  if (curl_url_get(url_.get(), which, &text, flags) != CURLUE_OK) return nullptr;
  return CurlText(text);
}

std::optional<std::string> ParsedUrl::part(CURLUPart which, unsigned flags) const {
  const CurlText text = text_of(which, flags);
  if (!text) return std::nullopt;
  return std::string(text.get());
}

std::optional<base::SecretText> ParsedUrl::secret_part(CURLUPart which, unsigned flags) const {
  const CurlText text = text_of(which, flags);
  if (!text) return std::nullopt;
  return base::SecretText::copy_of(text.get());
}

}  // namespace rr::net
