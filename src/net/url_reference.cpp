#include "net/url_reference.h"

#include <algorithm>
#include <vector>

#include "net/url_text.h"

namespace rr::net {
namespace {

// The text of `text` up to the first of `ends` (all of it when none), taken off `text`.
std::string_view take_until(std::string_view& text, std::string_view ends) {
  const size_t end = std::min(text.find_first_of(ends), text.size());
  const std::string_view taken = text.substr(0, end);
  text.remove_prefix(end);
  return taken;
}

// Appends the path made of `directory` (empty, or ending in "/") and `path`, without
// its dot segments (RFC 3986, 5.2.4) when it begins with "/".
void append_path(base::SecretText& out, std::string_view directory, std::string_view path) {
  const std::string_view whole_first = directory.empty() ? path : directory;
  if (!whole_first.starts_with('/')) {
    out.append(directory);
    out.append(path);
    return;
  }
  // The segments after the leading "/", of the directory (its last, empty one left
  // out) and then of the path.
  std::vector<std::string_view> segments;
  const auto split = [&segments](std::string_view text) {
    for (;;) {
      const size_t slash = text.find('/');
      segments.push_back(text.substr(0, slash));
      if (slash == std::string_view::npos) return;
      text.remove_prefix(slash + 1);
    }
  };
  if (directory.empty()) {
    split(path.substr(1));
  } else {
    if (directory.size() > 1) split(directory.substr(1, directory.size() - 2));
    split(path);
  }
  std::vector<std::string_view> kept;
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string_view segment = segments[i];
    const bool last = i + 1 == segments.size();
    if (segment == "." || segment == "..") {
      if (segment == ".." && !kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();  // the path still ends in "/"
    } else {
      kept.push_back(segment);
    }
  }
  for (const std::string_view segment : kept) {
    out.append("/");
    out.append(segment);
  }
  if (kept.empty()) out.append("/");
}

// The directory of `base` that a relative path is merged with (RFC 3986, 5.2.3).
std::string_view merge_directory(const UrlReference& base) {
  if (base.authority && base.path.empty()) return "/";
  return base.path.substr(0, base.path.rfind('/') + 1);
}

// Appends `target`, its path merged with `directory` when that is not empty.
void append_url(base::SecretText& out, const UrlReference& target, std::string_view directory = "") {
  const auto append = [&out](std::string_view before, std::optional<std::string_view> component) {
    if (!component) return;
    out.append(before);
    out.append(*component);
  };
  if (target.scheme) {
    out.append(*target.scheme);
    out.append(":");
  }
  append("//", target.authority);
  append_path(out, directory, target.path);
  append("?", target.query);
  append("#", target.fragment);
}

}  // namespace

UrlReference split_url_reference(std::string_view text) {
  UrlReference parts;
  if (const size_t scheme = scheme_length(text); scheme > 0) {
    parts.scheme = text.substr(0, scheme - 1);
    text.remove_prefix(scheme);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    parts.authority = take_until(text, "/?#");
  }
  parts.path = take_until(text, "?#");
  if (text.starts_with('?')) {
    text.remove_prefix(1);
    parts.query = take_until(text, "#");
  }
  if (text.starts_with('#')) parts.fragment = text.substr(1);
  return parts;
}

base::SecretText resolve_url_reference(std::string_view base_text, std::string_view reference_text) {
  const UrlReference base = split_url_reference(base_text);
  const UrlReference reference = split_url_reference(reference_text);
  UrlReference target = reference;
  std::string_view directory;
  if (!reference.scheme) {
    target.scheme = base.scheme;
    if (!reference.authority) {
      target.authority = base.authority;
      if (reference.path.empty()) {
        target.path = base.path;
        if (!reference.query) target.query = base.query;
      } else if (!reference.path.starts_with('/')) {
        directory = merge_directory(base);
      }
    }
  }
  base::SecretText out;
  append_url(out, target, directory);
  return out;
}

base::SecretText without_dot_segments(std::string_view url) {
  base::SecretText out;
  append_url(out, split_url_reference(url));
  return out;
}

}  // namespace rr::net
