#pragma once
// The two reply bodies of the drop service, decoded from JSON text.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rr::drop {

/// A successful activation: the two top-up transactions and the address topped up.
struct DropResponse {
  std::string monad_drop_transaction;
  std::string ririz77_drop_transaction;
  std::string address;

  friend bool operator==(const DropResponse&, const DropResponse&) = default;
};

/// The error reply: every key with its (last) string value.
using ErrorReply = std::map<std::string, std::string>;

/// Decodes a success body: an object holding each of the three keys exactly once
/// with a string value (any other key is skipped whatever its value), or an array
/// of exactly three strings in field order; only whitespace around the value.
/// Empty for any other body.
[[nodiscard]] std::optional<DropResponse> decode_drop_response(std::string_view body);

/// Decodes an error body: one object whose values are all strings, a repeated key
/// keeping its last value; only whitespace around it. Empty for any other body.
[[nodiscard]] std::optional<ErrorReply> decode_error_reply(std::string_view body);

}  // namespace rr::drop
