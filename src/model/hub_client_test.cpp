/*
 * Runs the client against a scripted Hub and a real cache folder on disk. Each test hands the fake
 * a queue of replies; the fake takes one per request and logs the request as a line of text. The
 * fixture owns the cache folder, the log and the connection count, so they can be read after the
 * client has taken ownership of the fake, and it has to outlive its clients. A table covers
 * probing, redirects, resuming and failures, while separate tests cover a cached file, a missing
 * root and a failed TLS set-up.
 */
#include "model/hub_client.h"

#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hub_http/probe.h"
#include "test_support/read_file.h"
#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

using hub_http::BodySink;
using hub_http::HeadResult;
using hub_http::ProbeResult;
using hub_http::RequestError;
using net::HeaderFields;
using net::ReplyHead;
using test_support::read_file;

const std::string kEndpoint = "https://hub.test";
// Written out in full instead of being built with file_url, so that a change in how the client
// forms URLs shows up here. It has to match kEndpoint and the names "o/n" and "m.gguf" that the
// tests fetch.
const std::string kFileUrl = "https://hub.test/o/n/resolve/main/m.gguf";
// Sent in the probe's reply and expected back twice: as the name of the snapshot folder and as the
// content of refs/main.
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";
const std::string kToken = "secret";

// One scripted reply: a head (and for a followed request, a body) or a failure.
struct FakeReply {
  // When this holds a failure, the other two fields are not looked at.
  std::variant<ReplyHead, RequestError> head;
  std::string body;
  std::optional<RequestError> broken_off{};  // a failure after the body
};

// Leaves broken_off unset, so a row whose body breaks off spells out its FakeReply and borrows
// only the head from here.
FakeReply reply(long status, HeaderFields headers, std::string body = {}) {
  return {ReplyHead{status, std::move(headers)}, std::move(body)};
}

// The probe's reply for a file of five bytes with tag "abc": its head fields, plus `more`.
HeaderFields probe_fields(HeaderFields more = {}) {
  // The quotes belong to the tag as it is sent; the blob is expected under the bare name abc. The
  // size is the 5 after the slash in Content-Range. Adding a Location to these fields gives a
  // redirect that still carries the metadata.
  HeaderFields fields{{"ETag", "\"abc\""}, {"X-Repo-Commit", kCommit}, {"Content-Range", "bytes 0-0/5"}};
  fields.insert(fields.end(), more.begin(), more.end());
  return fields;
}

// A 404 enters the script as a failed request and not as a head with status 404, so the client
// receives it as a RequestError.
FakeReply not_found(const std::string& url) { return {hub_http::RequestError::status(url, 404, std::nullopt), {}}; }

// Answers from a script and writes each request as one line:
// "<operation> <url> [token] <range>"; the user agent is checked on every request.
// The probe and the content head are the real ones, over scripted requests.
class FakeHub final : public hub_http::HubRequests {
 public:
  // The log and the counter are references, because the client owns the fake and a test has no
  // other way to look inside it afterwards.
  FakeHub(std::deque<FakeReply> replies, std::vector<std::string>& requests, int& connections,
          std::optional<hub_http::TlsSetupError> tls_failure = std::nullopt)
      : replies_(std::move(replies)),
        requests_(requests),
        connections_(connections),
        tls_failure_(std::move(tls_failure)) {}

  // Counts the attempt even when it is set to fail.
  std::optional<hub_http::TlsSetupError> connect() override {
    ++connections_;
    return tls_failure_;
  }

  // Redirects are handled inside hub_http::probe, which comes back to unfollowed_ for each hop. A
  // redirect within the host therefore takes two replies from the script and logs two "unfollowed"
  // lines.
  ProbeResult probe(const std::string& url, const HeaderFields& headers) override {
    return hub_http::probe(unfollowed_, url, headers);
  }

  // Logs under "head", which sets a size request to a redirect's target apart from the probe. It
  // takes a reply only if the real function sends a request.
  hub_http::ContentHead content_head(const hub_http::ProbeReply& probed) override {
    return hub_http::content_head(probed, heads_);
  }

  std::optional<RequestError> get_followed(const std::string& url, const HeaderFields& headers,
                                           BodySink& sink) override {
    FakeReply next = take("followed", url, headers);
    if (auto* failure = std::get_if<RequestError>(&next.head)) return std::move(*failure);
    // A refusal by the sink ends the transfer without a transfer failure, so the client has to
    // learn the reason from its sink.
    if (!sink.take_head(std::get<ReplyHead>(next.head))) return std::nullopt;
    // An empty body makes no call at all, and a longer one arrives in a single piece.
    if (!next.body.empty() && !sink.take_body(next.body)) return std::nullopt;
    // Handed over after the body, so the bytes before the break have already reached the part
    // file.
    return next.broken_off;
  }

 private:
  // The heads of the requests of one operation.
  class Heads final : public hub_http::HeadGet {
   public:
    Heads(FakeHub& hub, std::string operation) : hub_(hub), operation_(std::move(operation)) {}
    HeadResult get_head(const std::string& url, const HeaderFields& headers) override {
      // Both kinds of head requests and the followed download draw on one queue, so a script lists
      // its replies in the order in which the requests are made.
      FakeReply next = hub_.take(operation_, url, headers);
      if (auto* failure = std::get_if<RequestError>(&next.head)) return std::move(*failure);
      return std::get<ReplyHead>(std::move(next.head));
    }

   private:
    FakeHub& hub_;
    std::string operation_;
  };

  // Fields are noted in the order they were sent, so a line reads "token bytes=0-0" only while
  // Authorization comes before Range.
  FakeReply take(const std::string& operation, const std::string& url, const HeaderFields& headers) {
    std::string line = operation + " " + url;
    EXPECT_FALSE(headers.empty());
    EXPECT_EQ(headers.front().name, "User-Agent");
    EXPECT_EQ(headers.front().value, user_agent());
    for (const auto& [name, value] : headers) {
      // A wrong credential is written as "bad-token", which makes the comparison of the log fail.
      if (name == "Authorization") line += value == "Bearer " + kToken ? " token" : " bad-token";
      if (name == "Range") line += " " + value;
    }
    requests_.push_back(line);
    // The request is logged before this check, so one beyond the script still appears in the log,
    // and the client gets a failure to report.
    if (replies_.empty()) return {hub_http::RequestError::transport(url, hub_http::RequestErrorKind::bad_status), {}};
    FakeReply next = std::move(replies_.front());
    replies_.pop_front();
    return next;
  }

  std::deque<FakeReply> replies_;
  std::vector<std::string>& requests_;
  int& connections_;
  std::optional<hub_http::TlsSetupError> tls_failure_;
  // Both helpers keep a reference to this object, so a fake has to stay where it was made.
  // Creating it with make_unique and passing only the pointer on ensures that.
  Heads unfollowed_{*this, "unfollowed"};
  Heads heads_{*this, "head"};
};

// Declare it before any client made from it: the fakes inside the clients write to its members.
struct Fetch {
  test_support::ScratchFolder cache;
  std::vector<std::string> requests;
  int connections = 0;

  // May be called more than once. Later clients share the cache folder, the log and the counter,
  // but each gets its own script.
  HubClient client(std::deque<FakeReply> replies, bool token) {
    return HubClient({.cache_root = cache.path(),
                      .token = token ? std::optional(kToken) : std::nullopt,
                      .endpoint = kEndpoint,
                      .http = std::make_unique<FakeHub>(std::move(replies), requests, connections)});
  }

  // Where the cache keeps the repository "o/n", with the slash turned into two dashes.
  fs::path repository() const { return cache.path() / "models--o--n"; }
};

// One row of the table, filled by position. A row that sets part_before therefore has to give
// part_kept too, if only as nullopt.
struct Scenario {
  std::string name;
  bool token;
  std::deque<FakeReply> replies;
  std::vector<std::string> requests;
  std::optional<HubErrorKind> failure;  // none: the file is fetched
  // What the error is about, such as a header's name or the file's name. Left empty, it is not
  // compared.
  std::string subject;
  // Unset skips the check, whereas an empty string is compared like any other content.
  std::optional<std::string> part_kept{};    // after a failure, when checked
  std::optional<std::string> part_before{};  // the part file an earlier run left
};

// In the resume row, "hel" is on disk, so the client asks for "bytes=3-" and the 206 adds "lo" to
// reach the probed 5 bytes. Given a 200 instead, it drops the "xyz" on disk and takes the whole
// body. The rows with status 300 differ from those with 302 in who reads the location: the probe
// does not follow a 300, so the client checks the tag and commit first, and a 300 lacking both a
// tag and a usable location reports the tag.
TEST(HubClient, ProbesFollowsAndDownloadsAsScripted) {
  const std::vector<Scenario> scenarios = {
      {"direct",
       true,
       {reply(200, probe_fields()), reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"no token, no authorization",
       false,
       {reply(200, probe_fields()), reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " bytes=0-0", "followed " + kFileUrl + " bytes=0-"},
       std::nullopt,
       ""},
      {"a partial reply from the first byte is the content",
       true,
       {reply(200, probe_fields()), reply(206, {{"Content-Range", "bytes 0-4/5"}}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"same-host redirect probed again; the download asks the first URL",
       true,
       {reply(307, {{"Location", "/o2/n/resolve/main/m.gguf"}}), reply(200, probe_fields()), reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0",
        "unfollowed https://hub.test/o2/n/resolve/main/m.gguf token bytes=0-0",
        "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"cross-host redirect: its head gives the size, without the token",
       true,
       {reply(302, {{"ETag", "\"abc\""}, {"X-Repo-Commit", kCommit}, {"Location", "https://cdn.test/blob?sig=1"}}),
        reply(206, {{"Content-Range", "bytes 0-0/5"}}), reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "head https://cdn.test/blob?sig=1 bytes=0-0",
        "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"scheme-relative location keeps the scheme and leaves the Hub",
       true,
       {reply(302, probe_fields({{"Location", "//cdn.test/blob"}})), reply(206, {{"Content-Range", "bytes 0-0/5"}}),
        reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "head https://cdn.test/blob bytes=0-0",
        "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"an unfollowed 3xx status still leads to its location",
       true,
       {reply(300, probe_fields({{"Location", "/elsewhere"}})), reply(206, {{"Content-Range", "bytes 0-0/5"}}),
        reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "head https://hub.test/elsewhere token bytes=0-0",
        "followed " + kFileUrl + " token bytes=0-"},
       std::nullopt,
       ""},
      {"cross-host redirect without a tag",
       true,
       {reply(302, {{"X-Repo-Commit", kCommit}, {"Location", "https://cdn.test/blob"}})},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::missing_header,
       "etag"},
      {"the cross-host head without a size",
       true,
       {reply(302, {{"ETag", "\"abc\""}, {"X-Repo-Commit", kCommit}, {"Location", "https://cdn.test/blob"}}),
        reply(206, {})},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "head https://cdn.test/blob bytes=0-0"},
       HubErrorKind::missing_header,
       "Content-Range"},
      {"redirect without location",
       true,
       {reply(302, probe_fields())},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::missing_header,
       "location"},
      {"redirect to an unusable location",
       true,
       {reply(302, probe_fields({{"Location", "relative/path"}}))},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::invalid_header,
       "location"},
      {"an unusable location of an unfollowed status is read after the metadata",
       true,
       {reply(300, {{"Location", "relative/path"}})},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::missing_header,
       "etag"},
      {"redirect to plain http",
       true,
       {reply(302, probe_fields({{"Location", "http://hub.test/o/n/resolve/main/m.gguf"}}))},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::request_error,
       ""},
      {"an unfollowed 3xx status leading to plain http: its size is not asked for there",
       true,
       {reply(300, probe_fields({{"Location", "http://cdn.test/blob"}}))},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::request_error,
       ""},
      {"the probe fails",
       true,
       {not_found(kFileUrl)},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::request_error,
       ""},
      {"the cross-host head fails",
       true,
       {reply(302, probe_fields({{"Location", "https://cdn.test/blob"}})), not_found("https://cdn.test/blob")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "head https://cdn.test/blob bytes=0-0"},
       HubErrorKind::request_error,
       ""},
      {"the download fails before its body",
       true,
       {reply(200, probe_fields()), not_found(kFileUrl)},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       HubErrorKind::request_error,
       ""},
      {"the download is longer than the probe said",
       true,
       {reply(200, probe_fields()), reply(200, {}, "hello!")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       HubErrorKind::size_mismatch,
       "m.gguf",
       "hello"},
      {"a partial reply running on past the size",
       true,
       {reply(200, probe_fields()), reply(206, {{"Content-Range", "bytes 0-4/5"}}, "hello and more")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       HubErrorKind::size_mismatch,
       "m.gguf"},
      {"a download answered with a status that is no content",
       true,
       {reply(200, probe_fields()), reply(304, {}, "")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       HubErrorKind::unexpected_status,
       "m.gguf",
       ""},
      {"the body breaks off",
       true,
       {reply(200, probe_fields()),
        {reply(200, {}, "hel").head, "hel",
         RequestError::transport(kFileUrl, hub_http::RequestErrorKind::network_error, "", "closed")}},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=0-"},
       HubErrorKind::io,
       kFileUrl + ": Network Error: closed",
       "hel"},
      {"a shorter part file is resumed from its length",
       true,
       {reply(200, probe_fields()), reply(206, {{"Content-Range", "bytes 3-4/5"}}, "lo")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=3-"},
       std::nullopt,
       "",
       std::nullopt,
       "hel"},
      {"a full reply to a resumed request starts the part file over",
       true,
       {reply(200, probe_fields()), reply(200, {}, "hello")},
       {"unfollowed " + kFileUrl + " token bytes=0-0", "followed " + kFileUrl + " token bytes=3-"},
       std::nullopt,
       "",
       std::nullopt,
       "xyz"},
      {"a whole part file needs no download request",
       true,
       {reply(200, probe_fields())},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       std::nullopt,
       "",
       std::nullopt,
       "hello"},
      {"a part file longer than the size is corrupt and stays",
       true,
       {reply(200, probe_fields())},
       {"unfollowed " + kFileUrl + " token bytes=0-0"},
       HubErrorKind::corrupt_part_file,
       "",
       "hello!",
       "hello!"},
  };
  // Every row runs, whichever fails: nothing in the loop stops it.
  for (const Scenario& scenario : scenarios) {
    // Adds the row's name to each failure message, as the checks below are shared by the whole
    // table.
    SCOPED_TRACE(scenario.name);
    // Each row gets its own empty cache; with a shared one, a file fetched by an earlier row would
    // be returned without any request.
    Fetch fetch;
    if (scenario.part_before) {
      fs::create_directories(fetch.repository() / "blobs");
      // The name has to be the one the client derives from the tag "abc". The stream is a
      // temporary, closed at the end of the statement, so the bytes are in the file before the
      // client opens it.
      std::ofstream(fetch.repository() / "blobs" / "abc.part", std::ios::binary) << *scenario.part_before;
    }
    // The script is copied out of the row, since the fake empties its queue as it answers.
    HubClient client = fetch.client(scenario.replies, scenario.token);
    auto fetched = client.fetch_file("o/n", "m.gguf");
    // Compared in failing rows too. The whole log has to match, so an extra request, a changed
    // order, a wrong range or a token sent to another host fails the row.
    EXPECT_EQ(fetch.requests, scenario.requests);
    // Even the row with a whole part file connects, because the size it is measured against comes
    // from the probe.
    EXPECT_EQ(fetch.connections, 1);
    if (scenario.failure) {
      if (const auto* error = std::get_if<HubError>(&fetched)) {
        EXPECT_EQ(error->kind, *scenario.failure) << hub_error_text(*error);
        if (!scenario.subject.empty()) {
          EXPECT_EQ(error->subject, scenario.subject);
        }
      } else {
        ADD_FAILURE() << "fetched, where a failure was due";
      }
      // A failed fetch must not leave a finished blob, nor a ref that later lookups would go by.
      EXPECT_FALSE(fs::exists(fetch.repository() / "blobs" / "abc"));
      EXPECT_FALSE(fs::exists(fetch.repository() / "refs" / "main"));
      if (scenario.part_kept) {
        EXPECT_EQ(read_file(fetch.repository() / "blobs" / "abc.part"), *scenario.part_kept);
      }
      continue;
    }
    if (const auto* error = std::get_if<HubError>(&fetched)) {
      ADD_FAILURE() << "failed: " << hub_error_text(*error);
      continue;
    }
    const fs::path snapshot = fetch.repository() / "snapshots" / kCommit / "m.gguf";
    EXPECT_EQ(std::get<fs::path>(fetched), snapshot);
    EXPECT_EQ(read_file(fetch.repository() / "blobs" / "abc"), "hello");
    EXPECT_TRUE(fs::is_symlink(snapshot));
    EXPECT_EQ(read_file(snapshot), "hello");
    // The ref holds the commit and nothing else, not even a line break at the end.
    EXPECT_EQ(read_file(fetch.repository() / "refs" / "main"), kCommit);
    // Completing the download leaves nothing under the part file's name, so a later run finds
    // nothing to resume.
    EXPECT_FALSE(fs::exists(fetch.repository() / "blobs" / "abc.part"));
  }
}

// The second client has an empty script, so any request it made would fail the fetch. The counts
// cover both clients: one connection and two requests, the probe and the download, all from the
// first.
TEST(HubClient, CachedFileNeedsNoConnection) {
  Fetch fetch;
  HubClient first = fetch.client({reply(200, probe_fields()), reply(200, {}, "hello")}, true);
  // Asserted, because without a filled cache the rest of the test would say nothing.
  ASSERT_TRUE(std::holds_alternative<fs::path>(first.fetch_file("o/n", "m.gguf")));
  HubClient second = fetch.client({}, true);
  auto fetched = second.fetch_file("o/n", "m.gguf");
  ASSERT_TRUE(std::holds_alternative<fs::path>(fetched));
  EXPECT_EQ(std::get<fs::path>(fetched), fetch.repository() / "snapshots" / kCommit / "m.gguf");
  EXPECT_EQ(fetch.connections, 1);
  EXPECT_EQ(fetch.requests.size(), 2u);
}

// Moved here from cache_layout_test.cpp (AMissingRootOrRepositoryFolderIsNoCachedFile),
// since the client opens the root: a given root that is missing holds no cached
// file, so the Hub is asked; the root is not made, and the download then fails.
TEST(HubClient, AMissingGivenRootIsNoCachedFileAndIsNotMade) {
  Fetch fetch;
  const fs::path missing = fetch.cache.path() / "missing";
  // The rule for a missing root is left at its default, which is to leave it missing. No token is
  // set either, so the expected log line has none.
  HubClient client({.cache_root = missing,
                    .endpoint = kEndpoint,
                    .http = std::make_unique<FakeHub>(std::deque<FakeReply>{reply(200, probe_fields())}, fetch.requests,
                                                      fetch.connections)});
  auto fetched = client.fetch_file("o/n", "m.gguf");
  ASSERT_TRUE(std::holds_alternative<HubError>(fetched));
  // The error comes from the second attempt to open the root, after the probe, which is why one
  // request is logged and one reply is enough.
  EXPECT_EQ(std::get<HubError>(fetched).kind, HubErrorKind::io);
  EXPECT_EQ(fetch.requests, std::vector<std::string>{"unfollowed " + kFileUrl + " bytes=0-0"});
  EXPECT_FALSE(fs::exists(missing));
}

// The cache folder exists but is empty, so the lookup finds nothing and the client goes on to
// connect. The script is empty because the fetch ends there, before any probe.
TEST(HubClient, TlsSetUpFailureIsReportedAtTheFirstRequest) {
  Fetch fetch;
  HubClient client({.cache_root = fetch.cache.path(),
                    .endpoint = kEndpoint,
                    .http = std::make_unique<FakeHub>(std::deque<FakeReply>{}, fetch.requests, fetch.connections,
                                                      hub_http::TlsSetupError{"no trust"})});
  auto fetched = client.fetch_file("o/n", "m.gguf");
  // Stops the test here, as std::get below would throw if a path had been returned.
  ASSERT_TRUE(std::holds_alternative<HubError>(fetched));
  EXPECT_EQ(std::get<HubError>(fetched).kind, HubErrorKind::tls_setup);
  // The description given by the connection layer has to arrive unchanged as the subject of the
  // error.
  EXPECT_EQ(std::get<HubError>(fetched).subject, "no trust");
}

}  // namespace
}  // namespace rr::model
