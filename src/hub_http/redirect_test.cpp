/*
 * Checks how one HTTP reply is acted on under a download and a probe policy: follow its redirect,
 * hand the reply back, or fail. Tables pair a status, the count of redirects already followed and
 * a location with the outcome expected for a fixed request URL. Further tests compare the two
 * readers of a location side by side and check which headers go on to the next request. The tests
 * share no state, so their order does not matter.
 */
#include "hub_http/redirect.h"

#include <gtest/gtest.h>

#include "net/location.h"

namespace rr::hub_http {
namespace {

using Kind = RedirectOutcome::Kind;

// redirect_outcome takes policy objects of more than one type, such as CdnChainRedirects and
// SameOriginRedirects below, so a table row carries this tag and outcome_under picks the policy
// constant.
enum class Policy { download, probe };
constexpr Policy kDownload = Policy::download;
constexpr Policy kProbe = Policy::probe;

RedirectOutcome outcome_under(Policy policy, long status, int followed, const std::string& url,
                              std::optional<std::string_view> location) {
  if (policy == kDownload) return redirect_outcome(kDownloadRedirects, status, followed, url, location);
  return redirect_outcome(kProbeRedirects, status, followed, url, location);
}

std::string policy_name(Policy policy) { return policy == kDownload ? "download" : "probe"; }

// Rows with two reasons to stop fix the order of the checks. A download's 300..398 reply meets the
// count first, then the reading of its location; plain http is refused only for followed statuses,
// so a 304 to it is handed back. The probe puts the count last: a 302 after ten to a bad, plain
// http or host-naming location gets that location's outcome, and only a usable path gives
// too_many.
TEST(Redirect, DecidesPerPolicyStatusCountAndLocation) {
  // The folder part of the path matters to the row with location "c", which replaces the last
  // segment, f.gguf, and so lands under resolve/main/; "/a" replaces the whole path.
  const std::string url = "https://hub.example/org/repo/resolve/main/f.gguf";
  const struct {
    Policy policy;
    long status;
    // Redirects followed before this reply. A download at 3 may follow a fourth; at 4 this reply
    // would be the fifth and is refused, naming 5. The probe refuses at 10 and names 10, its
    // limit.
    int followed;
    // No value means a reply without a location, which is handed back; an empty text was sent as a
    // location, and the probe calls it bad. The explicit length of 4 in one row keeps the NUL byte
    // and what follows it.
    std::optional<std::string_view> location;
    RedirectOutcome outcome;
  } cases[] = {
      // the download connection: any URL, four followed
      {kDownload, 200, 0, "/elsewhere", {Kind::hand_back}},
      {kDownload, 206, 4, "/elsewhere", {Kind::hand_back}},
      {kDownload, 301, 0, "/a", {Kind::follow, "https://hub.example/a"}},
      {kDownload, 302, 3, "https://cdn.example/b?x=1", {Kind::follow, "https://cdn.example/b?x=1"}},
      {kDownload, 303, 0, "c", {Kind::follow, "https://hub.example/org/repo/resolve/main/c"}},
      {kDownload, 307, 0, "/d", {Kind::follow, "https://hub.example/d"}},
      {kDownload, 308, 0, "//other.example/e", {Kind::follow, "https://other.example/e"}},
      {kDownload, 302, 0, "/with space", {Kind::follow, "https://hub.example/with%20space"}},
      // other redirect statuses are handed back, with or without a location
      {kDownload, 300, 0, "/a", {Kind::hand_back}},
      {kDownload, 304, 0, "/a", {Kind::hand_back}},
      {kDownload, 305, 0, "/a", {Kind::hand_back}},
      {kDownload, 306, 0, "/a", {Kind::hand_back}},
      {kDownload, 398, 0, "/a", {Kind::hand_back}},
      // a followed status without a location is handed back too
      {kDownload, 301, 0, std::nullopt, {Kind::hand_back}},
      {kDownload, 302, 0, std::nullopt, {Kind::hand_back}},
      {kDownload, 303, 0, std::nullopt, {Kind::hand_back}},
      {kDownload, 307, 0, std::nullopt, {Kind::hand_back}},
      {kDownload, 308, 0, std::nullopt, {Kind::hand_back}},
      // 399 is not counted as a redirect at all
      {kDownload, 399, 4, "/a", {Kind::hand_back}},
      // the count comes first: four followed make any 300..398 reply a failure, the fifth
      {kDownload, 302, 4, "/a", {Kind::too_many, "", 5}},
      {kDownload, 304, 4, std::nullopt, {Kind::too_many, "", 5}},
      {kDownload, 302, 4, "http://[bad", {Kind::too_many, "", 5}},
      // then the location, for every status 300..398
      {kDownload, 302, 0, "http://[bad", {Kind::bad_location, "http://[bad"}},
      {kDownload, 304, 0, "http://host:99999/", {Kind::bad_location, "http://host:99999/"}},
      {kDownload, 301, 0, std::string_view("/a\0b", 4), {Kind::bad_location, std::string("/a\0b", 4)}},
      // never from https to plain http, whatever the letter case; other ways stay open
      {kDownload, 302, 0, "http://cdn.example/b", {Kind::insecure, "http://cdn.example/b"}},
      {kDownload, 307, 2, "HTTP://hub.example/a", {Kind::insecure, "HTTP://hub.example/a"}},
      {kDownload, 301, 0, "HtTp://hub.example:443/a", {Kind::insecure, "HtTp://hub.example:443/a"}},
      {kDownload, 304, 0, "http://cdn.example/b", {Kind::hand_back}},

      // the probe: a path on its own origin, ten followed
      {kProbe, 307, 0, "/o2/n/resolve/main/f.gguf", {Kind::follow, "https://hub.example/o2/n/resolve/main/f.gguf"}},
      {kProbe, 301, 9, "/a?b=c#frag", {Kind::follow, "https://hub.example/a?b=c"}},
      {kProbe, 200, 0, "/elsewhere", {Kind::hand_back}},
      // only the followed statuses are redirects: others are handed back with where
      // they lead, whatever the count, or as they are when that cannot be read
      {kProbe, 300, 0, "relative/path", {Kind::hand_back}},
      {kProbe, 304, 10, "/a", {Kind::hand_back, "https://hub.example/a"}},
      {kProbe, 399, 0, "//cdn.example/a", {Kind::hand_back, "https://cdn.example/a"}},
      {kProbe, 302, 0, std::nullopt, {Kind::hand_back}},
      // ... but never where they lead from https to plain http
      {kProbe, 300, 0, "http://cdn.example/b", {Kind::insecure, "http://cdn.example/b"}},
      {kProbe, 304, 10, "http://hub.example/a", {Kind::insecure, "http://hub.example/a"}},
      {kProbe, 305, 0, "HTTP://cdn.example/b", {Kind::insecure, "HTTP://cdn.example/b"}},
      {kProbe, 306, 0, "http://cdn.example/b", {Kind::insecure, "http://cdn.example/b"}},
      {kProbe, 399, 0, "http://cdn.example/b", {Kind::insecure, "http://cdn.example/b"}},
      // a location naming a host ends the probe, the Hub's own too
      {kProbe, 302, 0, "https://cdn.example/blob?sig=1", {Kind::hand_back, "https://cdn.example/blob?sig=1"}},
      {kProbe, 302, 0, "//cdn.example/blob", {Kind::hand_back, "https://cdn.example/blob"}},
      {kProbe, 302, 0, "https://hub.example/x", {Kind::hand_back, "https://hub.example/x"}},
      {kProbe, 302, 10, "https://cdn.example/blob", {Kind::hand_back, "https://cdn.example/blob"}},
      // a location that cannot be used, before the count
      {kProbe, 302, 0, "relative/path", {Kind::bad_location, "relative/path"}},
      {kProbe, 302, 0, "/with space", {Kind::bad_location, "/with space"}},
      {kProbe, 308, 0, "mailto:someone", {Kind::bad_location, "mailto:someone"}},
      {kProbe, 302, 10, "", {Kind::bad_location, ""}},
      // never from https to plain http, the Hub's own host included
      {kProbe,
       302,
       0,
       "http://hub.example/o/n/resolve/main/f.gguf",
       {Kind::insecure, "http://hub.example/o/n/resolve/main/f.gguf"}},
      {kProbe, 307, 10, "HTTP://cdn.example/b", {Kind::insecure, "HTTP://cdn.example/b"}},
      // the count last: ten followed, the eleventh path is refused, naming ten
      {kProbe, 307, 10, "/a", {Kind::too_many, "", 10}},
  };
  // EXPECT, unlike ASSERT, lets the rows after a failing one run as well. Rows have no names, so
  // the message repeats their inputs.
  for (const auto& c : cases)
    EXPECT_EQ(outcome_under(c.policy, c.status, c.followed, url, c.location), c.outcome)
        << policy_name(c.policy) << ": " << c.status << " after " << c.followed << " to "
        << testing::PrintToString(c.location);
}

// The refusal of plain http depends on the request's scheme too: the first location here is
// insecure after an https request, as in the table above, but is followed from an http one.
TEST(Redirect, PlainHttpRequestsMayGoOnToEitherScheme) {
  const std::string url = "http://hub.example/f";
  EXPECT_EQ(redirect_outcome(kDownloadRedirects, 302, 0, url, "http://cdn.example/b"),
            (RedirectOutcome{Kind::follow, "http://cdn.example/b"}));
  EXPECT_EQ(redirect_outcome(kDownloadRedirects, 302, 0, url, "https://cdn.example/b"),
            (RedirectOutcome{Kind::follow, "https://cdn.example/b"}));
}

TEST(Redirect, EachPolicyLimitChangesWhatIsFollowed) {
  const std::string url = "https://hub.example/f";
  EXPECT_EQ(redirect_outcome(CdnChainRedirects{.max_followed = 10}, 302, 4, url, "/a"),
            (RedirectOutcome{Kind::follow, "https://hub.example/a"}));
  // Four followed is within the probe's usual ten, so the refusal comes from the limit in the
  // object passed in. The count named is again the limit itself.
  EXPECT_EQ(redirect_outcome(SameOriginRedirects{.max_followed = 4}, 302, 4, url, "/a"),
            (RedirectOutcome{Kind::too_many, "", 4}));
}

// No value means that the reader refuses the location. The own-origin reader takes a path starting
// with "/" or a URL naming a host, and refuses what the general one completes or repairs: a space
// becomes %20 in one and a refusal in the other. Control characters and a port above 65535 fail in
// both.
TEST(Redirect, OwnOriginReadsOnlyPathsAndUrlsNamingAHost) {
  const std::string request = "https://hub.test/o/n/resolve/main/m.gguf";
  const struct {
    std::string_view location;
    // The columns differ on fragments as well: the own-origin reader drops "#frag" from a path but
    // keeps it on a full URL, while the general reader keeps it on both.
    std::optional<std::string> own_origin, any_url;
  } cases[] = {
      {"/o2/n/resolve/main/m.gguf", "https://hub.test/o2/n/resolve/main/m.gguf",
       "https://hub.test/o2/n/resolve/main/m.gguf"},
      {"/a?b=c#frag", "https://hub.test/a?b=c", "https://hub.test/a?b=c#frag"},
      {"https://cdn.test/blob?sig=1", "https://cdn.test/blob?sig=1", "https://cdn.test/blob?sig=1"},
      {"https://cdn.test/blob#frag", "https://cdn.test/blob#frag", "https://cdn.test/blob#frag"},
      {"https://hub.test/x", "https://hub.test/x", "https://hub.test/x"},
      {"//cdn.test/blob", "https://cdn.test/blob", "https://cdn.test/blob"},
      {"", std::nullopt, "https://hub.test/o/n/resolve/main/"},
      {"relative/path", std::nullopt, "https://hub.test/o/n/resolve/main/relative/path"},
      {"?q", std::nullopt, "https://hub.test/o/n/resolve/main/m.gguf?q"},
      {"/with space", std::nullopt, "https://hub.test/with%20space"},
      {"/with\ttab", std::nullopt, std::nullopt},
      {"/del\x7f", std::nullopt, std::nullopt},
      {"/with\r\nInjected: 1", std::nullopt, std::nullopt},
      {"mailto:someone", std::nullopt, std::nullopt},
      {"http:/x", std::nullopt, "http://x/"},
      {"https://host:99999/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_redirect_target(request, c.location), c.own_origin) << testing::PrintToString(c.location);
    EXPECT_EQ(net::resolve_location(request, c.location), c.any_url) << testing::PrintToString(c.location);
  }
}

// Names match whole and in any letter case: "cookie" and "CONTENT-LENGTH" go, but
// "X-Authorization-Hint" stays although it contains a dropped name. Range has to stay, or a
// download resumed at byte 5 would get the file from byte 0.
TEST(Redirect, RepeatedRequestsLeavingTheOriginDropCredentialsAndLength) {
  const net::HeaderFields headers = {
      {"User-Agent", "ua"}, {"Authorization", "Bearer t"}, {"Range", "bytes=5-"},
      {"cookie", "a=b"},    {"CONTENT-LENGTH", "0"},       {"X-Authorization-Hint", "kept"},
  };
  // One text for each field lets a single comparison cover the names, the values and their order.
  const auto fields = [](const net::HeaderFields& kept) {
    std::vector<std::string> texts;
    for (const auto& field : kept) texts.push_back(field.name + "=" + field.value);
    return texts;
  };
  EXPECT_EQ(fields(headers_for_redirect(kDownloadRedirects, headers)),
            (std::vector<std::string>{"User-Agent=ua", "Range=bytes=5-", "X-Authorization-Hint=kept"}));
}

}  // namespace
}  // namespace rr::hub_http
