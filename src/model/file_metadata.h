#pragma once
// What the probe replies tell about a file: its entity tag (which names the blob),
// the commit it belongs to and its size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/hub_error.h"
#include "net/reply_head.h"

namespace rr::model {

/// "x-linked-etag", or "etag" when that is absent, with a leading "W/" dropped and
/// every double quote removed. Missing header "etag" when both are absent; invalid
/// header "etag" when the result cannot name a blob (see is_safe_path_segment) or
/// its ".part"/".lock" form would be the blob itself.
[[nodiscard]] std::variant<std::string, HubError> entity_tag_of(const net::ReplyHead& reply);

/// "x-repo-commit" as received. Missing header "x-repo-commit" when absent; invalid
/// header "x-repo-commit" when it cannot name a snapshot folder.
[[nodiscard]] std::variant<std::string, HubError> commit_of(const net::ReplyHead& reply);

/// The decimal number after the last "/" of "Content-Range". Missing header
/// "Content-Range" when absent; unparsable size when it is not a 64-bit number.
[[nodiscard]] std::variant<uint64_t, HubError> size_of(const net::ReplyHead& reply);

/// The first byte position of "Content-Range: bytes <first>-<last>/<size>", when
/// the header is present and has that form.
[[nodiscard]] std::optional<uint64_t> content_range_start(const net::ReplyHead& reply);

/// True when `entity_tag` is 64 hexadecimal digits, the Hub's SHA-256 tag of
/// large files.
[[nodiscard]] bool is_sha256_tag(std::string_view entity_tag);

}  // namespace rr::model
