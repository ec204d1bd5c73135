/*
 * Reads a file's entity tag, commit, size and range start out of a reply's headers. The tag and
 * the commit are returned only if they can serve as a name in the cache, and the size only if it
 * parses; otherwise a HubError says which header failed or that the size did not parse. A range
 * start that cannot be read is simply absent. The functions share no state and need no order.
 */
#include "model/file_metadata.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/text.h"
#include "model/cache_layout.h"

namespace rr::model {

using net::ReplyHead;

std::variant<std::string, HubError> entity_tag_of(const ReplyHead& reply) {
  std::optional<std::string_view> header = reply.header("x-linked-etag");
  if (!header) header = reply.header("etag");
  if (!header) return HubError::missing_header("etag");
  std::string_view value = *header;
  // Done before the quotes go, so only a prefix outside them is dropped: W/"abc" gives abc, while
  // "W/x" in quotes keeps its slash and is refused below.
  if (value.starts_with("W/")) value.remove_prefix(2);
  std::string tag;
  std::copy_if(value.begin(), value.end(), std::back_inserter(tag), [](char c) { return c != '"'; });
  const BlobNames names = blob_names(tag);
  if (!is_safe_path_segment(tag) || names.part == names.blob || names.lock == names.blob)
    return HubError::invalid_header("etag");
  return tag;
}

std::variant<std::string, HubError> commit_of(const ReplyHead& reply) {
  const std::optional<std::string_view> header = reply.header("x-repo-commit");
  if (!header) return HubError::missing_header("x-repo-commit");
  if (!is_safe_path_segment(*header)) return HubError::invalid_header("x-repo-commit");
  return std::string(*header);
}

std::variant<uint64_t, HubError> size_of(const ReplyHead& reply) {
  const std::optional<std::string_view> header = reply.header("Content-Range");
  if (!header) return HubError::missing_header("Content-Range");
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole value is parsed: "77"
  // gives 77.
  const std::optional<uint64_t> size = base::parse_decimal(header->substr(header->rfind('/') + 1));
  if (!size) return HubError::unparsable_size();
  return *size;
}

std::optional<uint64_t> content_range_start(const ReplyHead& reply) {
  std::optional<std::string_view> header = reply.header("Content-Range");
  if (!header || !header->starts_with("bytes ")) return std::nullopt;
  const std::string_view range = header->substr(6);
  return base::parse_decimal(range.substr(0, range.find('-')));
}

bool is_sha256_tag(std::string_view entity_tag) {
  return entity_tag.size() == 64 && std::all_of(entity_tag.begin(), entity_tag.end(), [](char c) {
           // The cast is needed because isxdigit is undefined for negative values, which a plain
           // char can hold.
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

}  // namespace rr::model
