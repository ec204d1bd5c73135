#pragma once
// URL references as RFC 3986 reads them: their five components, and a reference
// resolved against an absolute URL. The program resolves them itself, so that where a
// redirect leads does not depend on the release of the URL library. Dot segments are
// "." and ".." as written: "%2E" is data, so a segment that was encoded to be one
// segment stays one.

#include <optional>
#include <string_view>

#include "base/secret_text.h"

namespace rr::net {

/// The components of a reference, as views into its text (RFC 3986, appendix B).
/// An absent component is nothing; a present one may be empty ("?" alone).
struct UrlReference {
  std::optional<std::string_view> scheme;     // without its ":"
  std::optional<std::string_view> authority;  // without the "//" before it
  std::string_view path;
  std::optional<std::string_view> query;     // without its "?"
  std::optional<std::string_view> fragment;  // without its "#"

  friend bool operator==(const UrlReference&, const UrlReference&) = default;
};

/// Splits `text` into its components; every text is a reference.
[[nodiscard]] UrlReference split_url_reference(std::string_view text);

/// `reference` resolved against `base` (RFC 3986, 5.2.2, strict: a reference with a
/// scheme is taken whole), with the dot segments of its path removed when the path
/// begins with "/". Text for text: whether the result is a usable URL is for a parser
/// to say. Secret text, since the base may hold a secret.
[[nodiscard]] base::SecretText resolve_url_reference(std::string_view base, std::string_view reference);

/// `url` with the dot segments of its path removed, as resolve_url_reference removes
/// them.
[[nodiscard]] base::SecretText without_dot_segments(std::string_view url);

}  // namespace rr::net
