/*
 * Builds the secret request URL in two steps: the base is checked first, then the drop code and
 * wallet address are appended as percent-encoded segments with a "/" between them. Nothing is
 * appended to a base that failed the check, and the caller gets nullopt instead.
 */
#include "drop/drop_url.h"

#include "net/parsed_url.h"
#include "net/url_text.h"

namespace rr::drop {
namespace {

// The unreserved characters besides letters and digits.
constexpr std::string_view kUnreservedPunctuation = "-._~";

bool is_usable_base(std::string_view base) {
  // Searched in the raw text, so even a bare trailing "?" with nothing after it is refused;
  // segments appended behind it would land in the query instead of the path.
  if (base.find_first_of("?#") != std::string_view::npos) return false;
  auto url = net::ParsedUrl::parse(base);
  if (!url) return false;
  auto scheme = url->part(CURLUPART_SCHEME);
  auto host = url->part(CURLUPART_HOST);
  auto path = url->part(CURLUPART_PATH);
  return (scheme == "http" || scheme == "https") && host && !host->empty() && path && path->ends_with('/');
}

}  // namespace

std::string_view service_base_url() { return RR_DROP_SERVICE_URL; }

void append_path_segment(base::SecretText& url, std::string_view value) {
  // Dots count as unreserved and would pass the encoder unchanged, yet a whole segment of "." or
  // ".." means a path step to URL parsers. Only these exact values need this: "..." stays as it
  // is.
  if (value == ".") {
    url.append("%2E");
  } else if (value == "..") {
    url.append("%2E%2E");
  } else {
    net::append_percent_encoded(url, value, kUnreservedPunctuation);
  }
}

std::optional<base::SecretText> compose_request_url(std::string_view base, std::string_view drop_code,
                                                    std::string_view wallet_address) {
  if (!is_usable_base(base)) return std::nullopt;
  base::SecretText url = base::SecretText::copy_of(base);
  append_path_segment(url, drop_code);
  url.append("/");
  append_path_segment(url, wallet_address);
  return url;
}

}  // namespace rr::drop
