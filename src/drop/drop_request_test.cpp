#include "drop/drop_request.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/secret_text.h"
#include "drop/drop_url.h"

// While a FreedBlockWatch is armed on a thread, every block that the thread hands back
// through operator delete is searched for the watched bytes before it is freed: the
// global allocation functions of this test program are replaced for that. libcurl's
// own memory goes through malloc and free and is not seen.
namespace {

// Kept per thread because the server thread also holds the code, in the request heads and targets
// it reads, and frees such strings while a watch is armed on the test thread.
thread_local bool watching = false;
// Only a view: the text must outlive the watch.
thread_local std::string_view watched;
thread_local size_t blocks_holding_it = 0;

void look_at(void* block) {
  if (!watching || block == nullptr) return;
  // Searches the block's full usable size, which can exceed the size asked for. That call is valid
  // only for malloc's blocks, so operator new below must keep allocating with malloc.
  if (::memmem(block, ::malloc_usable_size(block), watched.data(), watched.size()) != nullptr) ++blocks_holding_it;
}

}  // namespace

// Not inlined: the compiler would then see a block from operator new go to free.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Replaced as well, or a library's new (std::nothrow) would be the sanitizer's own,
// whose block then comes back here.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void operator delete(void* block) noexcept {
  look_at(block);
  std::free(block);
}
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
  look_at(block);
  std::free(block);
}

namespace rr::drop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One step of a scripted answer: wait `pause`, then send `bytes`.
struct Step {
  std::chrono::milliseconds pause;
  // Sent as they are, so a step may stop in the middle of a head or hold no HTTP at all.
  std::string bytes;
};

// A loopback HTTP server that answers each connection's first request with the
// steps its script gives for the request target, then closes the connection.
class ScriptedServer {
 public:
  using Script = std::function<std::vector<Step>(const std::string& target)>;

  // The script runs on the server's thread, so whatever it captures by reference must outlive the
  // server.
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname then reads it back.
    // Tests can thus run side by side without clashing over a port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    // The socket is already listening by now, so a client that connects before the thread gets
    // going waits in the backlog.
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedServer() {
    // The flag comes before the join, and the waits check it every few milliseconds, so even a
    // scripted pause of 10 seconds ends soon. The listener is closed only after the join because
    // the thread still polls it until then.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }

  // Hands out a copy made under the lock, since the server thread may be adding a head.
  std::vector<std::string> request_heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  // Waits until `fd` is readable, the server stops or `timeout` passes.
  bool wait_readable(int fd, std::chrono::milliseconds timeout) {
    // Polls in slices of 20 ms so that a stop is noticed quickly. A hang-up also counts as
    // readable, and the read that follows then reports it.
    auto deadline = Clock::now() + timeout;
    while (!stopping_ && Clock::now() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  void pause(std::chrono::milliseconds duration) {
    auto deadline = Clock::now() + duration;
    while (!stopping_ && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }

  void serve() {
    while (!stopping_) {
      // The timeout only brings the loop back to its check of the stop flag.
      if (!wait_readable(listener_, 100ms)) continue;
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::string head;
      char buffer[4096];
      // Stops at the empty line that ends a request head. A client that goes silent for 5 seconds,
      // or closes early, leaves a partial head, which is recorded and answered all the same.
      while (head.find("\r\n\r\n") == std::string::npos && wait_readable(connection, 5s)) {
        ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
      }
      {
        // Recorded before the answer goes out, so a test that has its reply also finds the request
        // in request_heads().
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      // Takes the text between the first two spaces. In "GET /end?x=1 HTTP/1.1" the target starts
      // at 4 and the next space is at 12, which gives the 8 characters "/end?x=1". For a proxied
      // request this is the whole URL.
      auto target_start = head.find(' ') + 1;
      std::string target = head.substr(target_start, head.find(' ', target_start) - target_start);
      // The client may have hung up already, as the time limit tests make it do. The failed send
      // is then ignored, and MSG_NOSIGNAL keeps it from raising SIGPIPE, which would end the test
      // program.
      for (const Step& step : script_(target)) {
        pause(step.pause);
        if (stopping_) break;
        (void)!::send(connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
      }
      ::close(connection);
    }
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the test thread and read by the server thread without the lock.
  std::atomic<bool> stopping_ = false;
  // Guards heads_; mutable so that the const request_heads() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// Each line in `fields` must bring its own line end, because the empty line that closes the head
// follows directly. Without a length field, the body runs until the connection closes.
std::string head_of(int status, std::string_view fields = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nconnection: close\r\n" + std::string(fields) + "\r\n";
}

std::string response(int status, std::string_view body, std::string_view fields = "") {
  return head_of(status, "content-length: " + std::to_string(body.size()) + "\r\n" + std::string(fields)) +
         std::string(body);
}

Outcome get(const std::string& url, TimeLimits limits = {}) {
  auto client = DropClient::create({});
  // Not an ASSERT, which returns without a value and so does not compile in a function that
  // returns an Outcome.
  EXPECT_NE(client, nullptr);
  return client->get(url, limits);
}

// The ASSERT leaves only this helper, and the calling test goes on. The printed index is 0 for
// WholeReply, 1 for NoReply and 2 for UnreadableBody.
void expect_reply(const Outcome& outcome, long status, std::string_view body) {
  const WholeReply* reply = std::get_if<WholeReply>(&outcome);
  ASSERT_NE(reply, nullptr) << "outcome " << outcome.index();
  EXPECT_EQ(reply->status, status);
  EXPECT_EQ(reply->body, body);
}

void expect_unreadable(const Outcome& outcome, long status) {
  const UnreadableBody* unreadable = std::get_if<UnreadableBody>(&outcome);
  ASSERT_NE(unreadable, nullptr) << "outcome " << outcome.index();
  EXPECT_EQ(unreadable->status, status);
}

TEST(DropClient, SendsOnlyAcceptAndHost) {
  ScriptedServer server([](const std::string&) { return std::vector<Step>{{0ms, response(200, "ok")}}; });
  expect_reply(get(server.url("/v1/drop/C%2FD/0xA")), 200, "ok");
  // Compares the whole head, so any field beyond the two expected ones fails the test.
  EXPECT_EQ(server.request_heads(),
            std::vector<std::string>{"GET /v1/drop/C%2FD/0xA HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.port()) + "\r\naccept: */*\r\n\r\n"});
}

TEST(DropClient, SendsTheWholeUrlToAProxy) {
  ScriptedServer proxy([](const std::string&) { return std::vector<Step>{{0ms, response(200, "ok")}}; });
  // The scripted server plays the proxy, and no_proxy names a different host, so the request is
  // not exempted. The head seen must carry the absolute URL and no Proxy-Connection field.
  auto client = DropClient::create({.for_http = proxy.url(""), .for_https = "", .no_proxy = "other.example"});
  ASSERT_NE(client, nullptr);
  expect_reply(client->get("http://10.77.0.1:8000/v1/drop/C/0xA"), 200, "ok");
  EXPECT_EQ(proxy.request_heads(), std::vector<std::string>{"GET http://10.77.0.1:8000/v1/drop/C/0xA HTTP/1.1\r\n"
                                                            "Host: 10.77.0.1:8000\r\naccept: */*\r\n\r\n"});
}

TEST(DropClient, FollowsOnlyTheRedirectStatusesWithALocation) {
  for (int status : {301, 302, 303, 307, 308}) {
    ScriptedServer server([&](const std::string& target) {
      if (target == "/start") return std::vector<Step>{{0ms, response(status, "moved", "location: /end?x=1\r\n")}};
      // Echoes the target as the body, so the reply shows where the client ended up, query
      // included.
      return std::vector<Step>{{0ms, response(200, target)}};
    });
    expect_reply(get(server.url("/start")), 200, "/end?x=1");
  }
  // These statuses are final replies even with a location. A 304 response has no body in HTTP,
  // hence the empty one.
  for (int status : {300, 304, 305, 306, 399}) {
    ScriptedServer server([&](const std::string&) {
      return std::vector<Step>{{0ms, response(status, status == 304 ? "" : "left", "location: /end\r\n")}};
    });
    expect_reply(get(server.url("/start")), status, status == 304 ? "" : "left");
  }
  // No location, an unclosed IPv6 bracket and a port above 65535: none gives a URL to follow, so
  // the 302 itself is the reply.
  for (std::string_view fields : {"", "location: http://[::1\r\n", "location: http://127.0.0.1:99999/\r\n"}) {
    ScriptedServer server([&](const std::string&) { return std::vector<Step>{{0ms, response(302, "{}", fields)}}; });
    SCOPED_TRACE(fields);
    expect_reply(get(server.url("/start")), 302, "{}");
  }
}

TEST(DropClient, ResolvesTheFirstLocationAgainstTheUrlRequested) {
  // Relative targets resolve against /v1/drop/start: "end" replaces the last segment, and "../up"
  // climbs to /v1/up. Outer blanks are trimmed and an inner space becomes %20. In the last row the
  // empty first field still counts as the location, so /second is ignored and the 302 stands.
  const struct {
    std::string_view fields;
    std::string_view followed_to;  // empty: the redirect is the reply
  } cases[] = {
      {"location: end\r\n", "/v1/drop/end"},
      {"location: ../up\r\n", "/v1/up"},
      {"location: \t /a b \t\r\n", "/a%20b"},
      {"Location: /first\r\nlocation: /second\r\n", "/first"},
      {"location:\r\n", ""},
      {"location: \r\nlocation: /second\r\n", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.fields);
    ScriptedServer server([&](const std::string& target) {
      if (target == "/v1/drop/start") return std::vector<Step>{{0ms, response(302, "moved", row.fields)}};
      return std::vector<Step>{{0ms, response(200, target)}};
    });
    if (row.followed_to.empty()) {
      expect_reply(get(server.url("/v1/drop/start")), 302, "moved");
    } else {
      expect_reply(get(server.url("/v1/drop/start")), 200, row.followed_to);
    }
  }
}

// These locations do resolve, so the redirect is taken, and aim_at then refuses the scheme. The
// result is NoReply, not the 302 that an unresolvable location leaves.
TEST(DropClient, RefusesRedirectsToOtherSchemes) {
  for (std::string_view location : {"ftp://127.0.0.1/file", "made-up://127.0.0.1/"}) {
    ScriptedServer server([&](const std::string&) {
      return std::vector<Step>{{0ms, response(302, "", "location: " + std::string(location) + "\r\n")}};
    });
    EXPECT_TRUE(std::holds_alternative<NoReply>(get(server.url("/start")))) << location;
  }
}

TEST(DropClient, TellsAMalformedHeadFromACutBody) {
  // The dividing line is the empty line that ends the head. Before it, a closed connection means
  // NoReply, even though libcurl may report success; after it, a short body or a bad chunk size
  // such as "zz" gives UnreadableBody with the status. The last body has no length, so closing the
  // connection ends it properly.
  const struct {
    std::string answer;
    Outcome outcome;
  } cases[] = {
      {"", NoReply{}},
      {"garbage\r\n\r\n", NoReply{}},
      {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n", NoReply{}},
      {"HTTP/1.1 200 OK\r\ncontent-le", NoReply{}},
      {"HTTP/1.1 302 Found\r\nlocation: /x\r\n", NoReply{}},
      {"HTTP/1.1 200 OK\r\n", NoReply{}},
      {head_of(200, "content-length: 100\r\n") + "short", UnreadableBody{200}},
      {head_of(404, "transfer-encoding: chunked\r\n") + "zz\r\n", UnreadableBody{404}},
      {head_of(200) + "to the end", WholeReply{200, "to the end"}},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string&) { return std::vector<Step>{{0ms, c.answer}}; });
    Outcome outcome = get(server.url("/"));
    SCOPED_TRACE(c.answer);
    // The outcome types define no equality, so the expected alternative selects the check.
    if (auto* reply = std::get_if<WholeReply>(&c.outcome))
      expect_reply(outcome, reply->status, reply->body);
    else if (auto* unreadable = std::get_if<UnreadableBody>(&c.outcome))
      expect_unreadable(outcome, unreadable->status);
    else
      EXPECT_TRUE(std::holds_alternative<NoReply>(outcome)) << outcome.index();
  }
}

TEST(DropClient, KeepsNoBodyBeyondTheLimit) {
  const std::string longest(kMaxBodyBytes, 'x');
  const std::string huge(4 * 1024 * 1024, 'y');
  // 65536 bytes are kept and 65537 are refused. The 302 with an unusable location is read to its
  // end, since its target is judged only then, and is unreadable as a final reply. The followed
  // one may be just as long, because the next transfer starts with a cleared body.
  const struct {
    std::string answer;
    Outcome outcome;
  } cases[] = {
      {response(200, longest), WholeReply{200, longest}},
      {response(200, longest + "x"), UnreadableBody{200}},
      {head_of(500) + huge, UnreadableBody{500}},  // no length: read until the connection closes
      {response(302, huge, "location: http://[::1\r\n"), UnreadableBody{302}},
      {response(302, huge, "location: /end\r\n"), WholeReply{200, "arrived"}},  // a redirect's body is not needed
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const std::string& target) {
      return std::vector<Step>{{0ms, target == "/end" ? response(200, "arrived") : c.answer}};
    });
    Outcome outcome = get(server.url("/"));
    // Cut to 80 characters, so a failure does not print megabytes.
    SCOPED_TRACE(c.answer.substr(0, 80));
    if (auto* reply = std::get_if<WholeReply>(&c.outcome))
      expect_reply(outcome, reply->status, reply->body);
    else
      expect_unreadable(outcome, std::get<UnreadableBody>(c.outcome).status);
  }
}

// Times are short here; the limits' defaults are checked against the program itself.
constexpr TimeLimits kShortLimits{.until_final_head = 600ms, .for_body = 600ms};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(DropClient, GivesUpWhenTheHeadIsLate) {
  ScriptedServer server([](const std::string&) { return std::vector<Step>{{10s, response(200, "late")}}; });
  auto start = Clock::now();
  EXPECT_TRUE(std::holds_alternative<NoReply>(get(server.url("/"), kShortLimits)));
  // The lower bound sits just under the 0.6 s limit to allow for timer slack; the upper one shows
  // that the client did not wait out the 10 s pause.
  EXPECT_GE(seconds_since(start), 0.55);
  EXPECT_LT(seconds_since(start), 3.0);
}

TEST(DropClient, CountsRedirectsAgainstTheHeadLimit) {
  ScriptedServer server([](const std::string& target) {
    int hop = std::stoi(target.substr(1));
    if (hop == 4) return std::vector<Step>{{0ms, response(200, "arrived")}};
    // Hops 1 to 3 take 250 ms each, 750 ms together. No single hop reaches the 600 ms limit, so
    // only a limit shared by the whole chain makes the first call fail.
    return std::vector<Step>{{250ms, response(307, "", "location: /" + std::to_string(hop + 1) + "\r\n")}};
  });
  EXPECT_TRUE(std::holds_alternative<NoReply>(get(server.url("/1"), kShortLimits)));
  expect_reply(get(server.url("/1"), {.until_final_head = 3s, .for_body = 600ms}), 200, "arrived");
}

TEST(DropClient, GivesTheBodyAFreshLimit) {
  ScriptedServer server([](const std::string& target) {
    auto late_body = target == "/late" ? 10s : 400ms;
    // A redirect without a usable location is the final reply like any other.
    const int status = target == "/unfollowed" ? 302 : 200;
    return std::vector<Step>{{400ms, head_of(status, "content-length: 4\r\nlocation:\r\n")}, {late_body, "body"}};
  });
  auto start = Clock::now();
  expect_reply(get(server.url("/in-time"), kShortLimits), 200, "body");
  EXPECT_GE(seconds_since(start), 0.75);  // longer than either limit alone
  start = Clock::now();
  expect_reply(get(server.url("/unfollowed"), kShortLimits), 302, "body");
  EXPECT_GE(seconds_since(start), 0.75);
  start = Clock::now();
  expect_unreadable(get(server.url("/late"), kShortLimits), 200);
  EXPECT_GE(seconds_since(start), 0.95);
  EXPECT_LT(seconds_since(start), 3.5);
}

// Counts, while it lives, the blocks that this thread hands back through operator
// delete holding `secret`.
class FreedBlockWatch {
 public:
  // The watch state is shared by the whole thread, so only one watch may live at a time. Arming
  // comes last, once the text and the count are set.
  explicit FreedBlockWatch(std::string_view secret) {
    watched = secret;
    blocks_holding_it = 0;
    watching = true;
  }
  ~FreedBlockWatch() { watching = false; }
  FreedBlockWatch(const FreedBlockWatch&) = delete;
  FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

  [[nodiscard]] size_t blocks_found() const { return blocks_holding_it; }
};

// The request URL holds the drop code: no copy that the program makes of it, while it
// composes the URL, parses it, aims libcurl at it and at a redirect's target below it,
// is handed back to the heap unwiped. (libcurl's copies are its own, beyond reach.)
TEST(RequestUrl, NoCopyOfTheCodeIsFreedUnwiped) {
  // Longer than the buffer inside std::string, so each copy lands on the heap, where operator
  // delete can see it.
  const std::string code = "zQ7-a-drop-code-longer-than-any-small-string-8Kx";
  ScriptedServer server([](const std::string& target) {
    // "again" replaces only the last segment, so the redirect's target still holds the code and
    // its copies are checked as well.
    if (target.ends_with("/0xAbC")) return std::vector<Step>{{0ms, response(307, "", "location: again\r\n")}};
    return std::vector<Step>{{0ms, response(200, "ok")}};
  });
  const std::string base = server.url("/v1/drop/");
  {
    // Proves first that the watch catches a plain copy; otherwise the zero below could come from a
    // watch that sees nothing.
    FreedBlockWatch watch(code);
    delete new std::string(code);  // what the watch sees of an unwiped copy
    EXPECT_EQ(watch.blocks_found(), 1u);
  }
  {
    FreedBlockWatch watch(code);
    {
      // The URL and the client live in this inner scope, so their memory is released while the
      // watch is armed, before the count is read.
      std::optional<base::SecretText> url = compose_request_url(base, code, "0xAbC");
      ASSERT_TRUE(url.has_value());
      auto client = DropClient::create({});
      ASSERT_NE(client, nullptr);
      expect_reply(client->get(url->view()), 200, "ok");
    }
    EXPECT_EQ(watch.blocks_found(), 0u);
  }
  // Read only after the watch has gone, because these copies of the heads hold the code unwiped.
  const std::vector<std::string> heads = server.request_heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(heads[0].starts_with("GET /v1/drop/" + code + "/0xAbC ")) << heads[0];
  EXPECT_TRUE(heads[1].starts_with("GET /v1/drop/" + code + "/again ")) << heads[1];
}

TEST(DropClient, DefaultLimitsAreThirtySeconds) {
  TimeLimits limits;
  EXPECT_EQ(limits.until_final_head, 30s);
  EXPECT_EQ(limits.for_body, 30s);
  EXPECT_EQ(kDropRedirects.max_followed, 9);
}

}  // namespace
}  // namespace rr::drop
