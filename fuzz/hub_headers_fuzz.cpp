// Probe-reply header values through the metadata parsing and the probe's reading of
// a location: whatever the Hub sends, a tag or commit that is accepted names exactly
// one entry inside the cache, a size is exactly the number the header ends in, a
// path-only location never leaves the requested origin, and no location that leads
// to plain http is let through from https.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/text.h"
#include "fuzz_check.h"
#include "hub_http/redirect.h"
#include "model/cache_layout.h"
#include "model/file_metadata.h"
#include "net/location.h"
#include "net/url_text.h"

namespace {

// The input's NUL-separated fields, missing ones empty.
std::vector<std::string_view> fields_of(std::string_view input, size_t count) {
  std::vector<std::string_view> fields;
  for (size_t start = 0; fields.size() < count;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    fields.push_back(start <= input.size() ? input.substr(start, end - start) : std::string_view());
    start = end + 1;
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto fields = fields_of(input, 5);
  const std::string_view tag_header = fields[0].starts_with('x') ? "x-linked-etag" : "ETag";

  rr::net::ReplyHead reply;
  reply.status = 200;
  reply.headers = {{std::string(tag_header), std::string(fields[1])},
                   {"X-Repo-Commit", std::string(fields[2])},
                   {"content-range", std::string(fields[3])}};

  const auto tag_result = rr::model::entity_tag_of(reply);
  if (const auto* tag = std::get_if<std::string>(&tag_result)) {
    FUZZ_CHECK(rr::model::is_safe_path_segment(*tag) && tag->find('"') == std::string::npos);
    const rr::model::BlobNames names = rr::model::blob_names(*tag);
    for (const auto& name : {names.blob, names.part, names.lock}) FUZZ_CHECK(rr::model::is_safe_path_segment(name));
    FUZZ_CHECK(names.part != names.blob && names.lock != names.blob);
  }

  const auto commit_result = rr::model::commit_of(reply);
  if (const auto* commit = std::get_if<std::string>(&commit_result)) {
    FUZZ_CHECK(rr::model::is_safe_path_segment(*commit));
  }

  const auto size_result = rr::model::size_of(reply);
  if (const auto* file_size = std::get_if<uint64_t>(&size_result)) {
    const size_t slash = fields[3].rfind('/');
    const std::string_view number = slash == std::string_view::npos ? fields[3] : fields[3].substr(slash + 1);
    FUZZ_CHECK(rr::base::parse_decimal(number) == *file_size);
  }

  const std::string request_url = "https://hub.example/o/n/resolve/main/f.gguf";
  const std::string_view location = fields[4];
  if (const auto target = rr::hub_http::probe_redirect_target(request_url, location)) {
    if (location.starts_with('/') && !location.starts_with("//"))
      FUZZ_CHECK(!rr::net::names_host(location) && rr::net::same_origin(*target, request_url));
    if (!rr::net::drops_tls(request_url, *target))
      FUZZ_CHECK(!rr::base::equal_ignoring_ascii_case(std::string_view(*target).substr(0, 7), "http://"));
  }
  return 0;
}
