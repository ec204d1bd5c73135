#pragma once
// The one GET request of an activation, with its time limits, redirects and proxies.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "drop/drop_proxy.h"

namespace rr::drop {

/// How long a request may take: until the final response head has arrived
/// (redirects included), then afresh for reading the body.
struct TimeLimits {
  std::chrono::milliseconds until_final_head = std::chrono::seconds(30);
  std::chrono::milliseconds for_body = std::chrono::seconds(30);
};

/// The redirects that the client follows (Exchange::followed_target in
/// drop_request.cpp): 301, 302, 303, 307 and 308 responses whose location is not
/// empty and resolves, to any host and to http or https, `max_followed` in a row
/// (one more is no reply). Any other response, one with an unusable location
/// included, is the final one.
struct DropRedirects {
  int max_followed = 0;
};
inline constexpr DropRedirects kDropRedirects{.max_followed = 9};

/// The longest response body that is kept (a valid reply is well under 1 KiB). The
/// transfer stops at the first byte beyond it, except in a redirect that is followed.
inline constexpr size_t kMaxBodyBytes = 64 * 1024;

/// A final response with its whole body, at most kMaxBodyBytes long.
struct WholeReply {
  long status = 0;
  std::string body;
};
/// No usable response: the URL cannot be requested, the proxy or connection failed,
/// a limit passed before the final head or the head was malformed.
struct NoReply {};
/// The final head arrived, but the body could not be read whole within its time
/// limit, or it is longer than kMaxBodyBytes.
struct UnreadableBody {
  long status = 0;
};
/// What a request ends in. NoReply and UnreadableBody are outcomes, not failures of a
/// family of their own: they have no text, and activation_result turns each into the
/// DropError that the user sees.
using Outcome = std::variant<WholeReply, NoReply, UnreadableBody>;

/// An HTTP/1.1 client for one request: sends only "accept: */*" and "host".
class DropClient {
 public:
  /// Sets up the client; null when the HTTP library cannot be set up.
  [[nodiscard]] static std::unique_ptr<DropClient> create(ProxySettings proxies);
  ~DropClient();
  DropClient(const DropClient&) = delete;
  DropClient& operator=(const DropClient&) = delete;

  /// GET `url`, following redirects as kDropRedirects says. Memory stays bounded
  /// whatever the service sends: no body is kept beyond kMaxBodyBytes, and reading the
  /// body of a redirect that is followed counts against the time limit for the final
  /// head. Every copy of a URL that the
  /// client makes is wiped (the drop code is in it); libcurl keeps copies of its own
  /// that the program cannot reach.
  [[nodiscard]] Outcome get(std::string_view url, const TimeLimits& limits = {});

 private:
  struct Impl;
  explicit DropClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rr::drop
