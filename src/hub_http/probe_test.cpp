#include "hub_http/probe.h"

#include <deque>
#include <vector>

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

const std::string kFile = "https://hub.test/o/n/resolve/main/m.gguf";

HeadResult reply(long status, std::optional<std::string> location = std::nullopt) {
  net::ReplyHead head;
  head.status = status;
  if (location) head.headers.push_back({"Location", *location});
  return head;
}

std::deque<HeadResult> same_origin_redirects(int count) {
  return std::deque<HeadResult>(static_cast<size_t>(count), reply(307, "/o/n/resolve/main/m.gguf"));
}

// Answers each GET with the next scripted reply and records the URLs asked for.
class ScriptedGets final : public HeadGet {
 public:
  explicit ScriptedGets(std::deque<HeadResult> replies) : replies_(std::move(replies)) {}
  HeadResult get_head(const std::string& url, const net::HeaderFields& headers) override {
    urls.push_back(url);
    field_counts.push_back(headers.size());
    HeadResult next = replies_.front();
    replies_.pop_front();
    return next;
  }
  std::vector<std::string> urls;
  std::vector<size_t> field_counts;  // of each request

 private:
  std::deque<HeadResult> replies_;
};

// The probe's outcome as one line: the final reply's status and where it leads, or
// the failure's text.
std::string outcome_text(const ProbeResult& result) {
  if (const auto* failure = std::get_if<RequestError>(&result)) return "failure " + request_error_text(*failure);
  const auto& probed = std::get<ProbeReply>(result);
  return "reply " + std::to_string(probed.head.status) +
         (probed.content_request ? " leads to " + probed.content_request->url : "");
}

TEST(Probe, FollowsTheHubWithinItselfAndHandsBackWhereTheContentIs) {
  const struct {
    std::string name;
    std::deque<HeadResult> replies;
    std::vector<std::string> requests;  // the URLs asked for, in order
    std::string outcome;
  } cases[] = {
      {"the content is here", {reply(200)}, {kFile}, "reply 200"},
      {"a path is probed again there",
       {reply(302, "/o2/n/resolve/main/m.gguf"), reply(301, "/o3/m.gguf?x=1#part"), reply(206)},
       {kFile, "https://hub.test/o2/n/resolve/main/m.gguf", "https://hub.test/o3/m.gguf?x=1"},
       "reply 206"},
      {"another host ends the probe",
       {reply(302, "https://cdn.test/blob?sig=1")},
       {kFile},
       "reply 302 leads to https://cdn.test/blob?sig=1"},
      {"a scheme-relative location keeps the scheme",
       {reply(307, "/moved"), reply(308, "//cdn.test/blob")},
       {kFile, "https://hub.test/moved"},
       "reply 308 leads to https://cdn.test/blob"},
      {"a status that is not followed still tells where it leads",
       {reply(300, "/elsewhere")},
       {kFile},
       "reply 300 leads to https://hub.test/elsewhere"},
      {"... up to 399", {reply(399, "//cdn.test/x")}, {kFile}, "reply 399 leads to https://cdn.test/x"},
      {"... or that it leads nowhere usable", {reply(304, "relative/path")}, {kFile}, "reply 304"},
      {"a redirect without a location", {reply(302)}, {kFile}, "reply 302"},
      {"an unusable location fails, naming the URL that got it",
       {reply(302, "/moved"), reply(302, "relative/path")},
       {kFile, "https://hub.test/moved"},
       "failure https://hub.test/moved: Bad URL: Bad redirection: relative/path"},
      {"never to plain http",
       {reply(302, "http://hub.test/o/n/resolve/main/m.gguf")},
       {kFile},
       "failure " + kFile + ": Bad URL: Insecure redirection: http://hub.test/o/n/resolve/main/m.gguf"},
      {"nor where a status that is not followed leads",
       {reply(300, "http://cdn.test/blob?sig=1")},
       {kFile},
       "failure " + kFile + ": Bad URL: Insecure redirection: http://cdn.test/blob?sig=1"},
      {"... after the Hub moved it",
       {reply(307, "/moved"), reply(304, "HTTP://hub.test/o/n/resolve/main/m.gguf")},
       {kFile, "https://hub.test/moved"},
       "failure https://hub.test/moved: Bad URL: Insecure redirection: HTTP://hub.test/o/n/resolve/main/m.gguf"},
      {"a failed request ends the probe",
       {reply(307, "/missing"), RequestError::status("https://hub.test/missing", 404, std::nullopt)},
       {kFile, "https://hub.test/missing"},
       "failure https://hub.test/missing: status code 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedGets get(c.replies);
    const auto result = probe(get, kFile, {{"Authorization", "Bearer t"}, {"Range", "bytes=0-0"}});
    // every probe carries the same fields, the token too
    EXPECT_EQ(get.field_counts, std::vector<size_t>(get.urls.size(), 2));
    EXPECT_EQ(get.urls, c.requests);
    EXPECT_EQ(outcome_text(result), c.outcome);
  }
}

TEST(Probe, FollowsTenRedirectsAndRefusesTheEleventh) {
  for (const int redirects : {10, 11}) {
    SCOPED_TRACE(redirects);
    std::deque<HeadResult> replies = same_origin_redirects(redirects);
    replies.push_back(reply(200));
    ScriptedGets get(std::move(replies));
    const auto result = probe(get, kFile, {});
    const size_t requests = get.urls.size();
    if (redirects == 10) {
      EXPECT_EQ(outcome_text(result), "reply 200");
      EXPECT_EQ(requests, 11u);
    } else {
      EXPECT_EQ(outcome_text(result), "failure " + kFile + ": Too Many Redirects: reached max redirects (10)");
      EXPECT_EQ(requests, 11u);
    }
  }
}

}  // namespace
}  // namespace rr::hub_http
