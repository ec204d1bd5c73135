#include "drop/drop_url.h"

#include "base/text.h"
#include "drop/parsed_url.h"

namespace rr::drop {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool is_usable_base(std::string_view base) {
  if (base.find_first_of("?#") != std::string_view::npos) return false;
  auto url = ParsedUrl::parse(std::string(base));
  if (!url) return false;
  auto scheme = url->part(CURLUPART_SCHEME);
  auto host = url->part(CURLUPART_HOST);
  auto path = url->part(CURLUPART_PATH);
  return (scheme == "http" || scheme == "https") && host && !host->empty() && path && path->ends_with('/');
}

}  // namespace

std::string_view service_base_url() { return RR_DROP_SERVICE_URL; }

std::string encode_path_segment(std::string_view value) {
  if (value == ".") return "%2E";
  if (value == "..") return "%2E%2E";
  std::string encoded;
  encoded.reserve(value.size());
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded += c;
    } else {
      base::append_percent_encoded(encoded, byte);
    }
  }
  return encoded;
}

std::optional<std::string> compose_request_url(std::string_view base, std::string_view drop_code,
                                               std::string_view wallet_address) {
  if (!is_usable_base(base)) return std::nullopt;
  std::string url(base);
  url += encode_path_segment(drop_code);
  url += '/';
  url += encode_path_segment(wallet_address);
  return url;
}

}  // namespace rr::drop
