/*
 * Checks the program's own reading of URL references: first the split into components, then
 * resolution against a base, which splits both texts, picks components from each and joins them
 * again. The last test separates dots as written from "%2E", which is ordinary data. The
 * comparisons are text for text, so a changed letter case or an added "/" fails as well.
 */
#include "net/url_reference.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

using std::nullopt;

TEST(UrlReference, SplitsIntoFiveComponents) {
  const struct {
    std::string_view text;
    // An absent component differs from an empty one: "?#" has an empty query and fragment, while
    // "" has neither. "a/b:c" has no scheme because a slash comes before the colon, backslashes
    // are plain path characters, and the fragment runs to the end, as in "f?g#h".
    UrlReference parts;
  } cases[] = {
      {"https://h.test:8443/a/b?q=1#f", {"https", "h.test:8443", "/a/b", "q=1", "f"}},
      {"//cdn.test", {nullopt, "cdn.test", "", nullopt, nullopt}},
      {"//", {nullopt, "", "", nullopt, nullopt}},
      {"///x", {nullopt, "", "/x", nullopt, nullopt}},
      {"", {nullopt, nullopt, "", nullopt, nullopt}},
      {"?#", {nullopt, nullopt, "", "", ""}},
      {"a:b/c", {"a", nullopt, "b/c", nullopt, nullopt}},
      {"a/b:c", {nullopt, nullopt, "a/b:c", nullopt, nullopt}},
      {"1a:b", {nullopt, nullopt, "1a:b", nullopt, nullopt}},
      {"/p?q#f?g#h", {nullopt, nullopt, "/p", "q", "f?g#h"}},
      {"\\\\h/x", {nullopt, nullopt, "\\\\h/x", nullopt, nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_url_reference(c.text), c.parts) << c.text;
}

TEST(UrlReference, ResolvesAsTheStandardDoes) {
  // RFC 3986, 5.4.1 and 5.4.2, against its base (the strict reading).
  const std::string_view base = "http://a/b/c/d;p?q";
  const struct {
    // For "../../../g" the base gives the directory "/b/c/", so the segments are b, c, "..", "..",
    // "..", g. Two of the ".." remove c and b, the third finds nothing to remove, and "/g" is
    // left. In "a//../b" the ".." removes only the empty segment between the slashes.
    std::string_view reference, resolved;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
      // beyond the standard's examples
      {"//h/a/./b/../c", "http://h/a/c"},
      {"HTTPS://h/x/..", "HTTPS://h/"},
      {"a//../b", "http://a/b/c/a/b"},
      {"//h", "http://h"},
  };
  // The temporary SecretText lives until the comparison ends, so its view stays valid.
  for (const auto& c : cases) EXPECT_EQ(resolve_url_reference(base, c.reference).view(), c.resolved) << c.reference;
}

TEST(UrlReference, OnlyDotsAsWrittenAreDotSegments) {
  const std::string_view base = "http://h.test:8000/v1/drop/";
  const struct {
    // Read as "..", the two segments of "%2E%2E/%2E%2E" would climb from "/v1/drop/" to "/". The
    // last row does climb, since its dots are written out.
    std::string_view reference, resolved;
  } cases[] = {
      {"%2E%2E/%2E%2E", "http://h.test:8000/v1/drop/%2E%2E/%2E%2E"},
      {"%2e/x/%2e%2E", "http://h.test:8000/v1/drop/%2e/x/%2e%2E"},
      {".%2E/.%2e", "http://h.test:8000/v1/drop/.%2E/.%2e"},
      {"/a/%2E%2E/b", "http://h.test:8000/a/%2E%2E/b"},
      {"../../x", "http://h.test:8000/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_url_reference(base, c.reference).view(), c.resolved) << c.reference;
  // the base's own path is merged with, never cleaned where it is kept whole
  EXPECT_EQ(resolve_url_reference("http://h/a/%2E%2E/b", "?x").view(), "http://h/a/%2E%2E/b?x");
  EXPECT_EQ(resolve_url_reference("http://h", "x").view(), "http://h/x");
}

}  // namespace
}  // namespace rr::net
