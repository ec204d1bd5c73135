#include "drop/drop_request.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "base/text.h"
#include "net/curl_calls.h"
#include "net/curl_handles.h"
#include "net/location.h"
#include "net/parsed_url.h"
#include "net/reply_head.h"

namespace rr::drop {
namespace {

using Clock = std::chrono::steady_clock;

// What one response has shown so far, filled in by libcurl's callbacks. Its head is
// read as libcurl reads it, not by net::ReplyHeadReader, which refuses header lines
// that libcurl takes (a name that is no token, a control character in a value): a
// reply that libcurl can read is the service's answer, never "Request error!".
struct Exchange {
  CURL* easy = nullptr;
  const net::ParsedUrl* request = nullptr;  // what the transfer asks for
  Clock::duration body_limit{};
  std::string body;
  bool body_too_long = false;                     // more than kMaxBodyBytes came: not kept
  std::optional<std::string> location;            // the value of the first "Location" field of the head being read
  bool head_complete = false;                     // a head with a final status ended with its empty line
  std::optional<net::ParsedUrl> redirect_target;  // ... and is a redirect to follow, to there
  bool final_head_seen = false;                   // ... or is not
  std::optional<Clock::time_point> body_deadline;

  // Forgets the response before, ready for a transfer of `next`.
  void restart(const net::ParsedUrl& next) {
    request = &next;
    body.clear();
    body_too_long = false;
    location.reset();
    head_complete = false;
    redirect_target.reset();
    final_head_seen = false;
    body_deadline.reset();
  }

  // The status of the response being read.
  long status() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Where a response of `status` redirects to, when kDropRedirects follows it: its
  // location is not empty and resolves.
  std::optional<net::ParsedUrl> followed_target(long status) const {
    if (!net::is_followed_redirect(status) || !location || location->empty()) return std::nullopt;
    return net::resolve_location(*request, *location);
  }

  // Takes one line of a response head as libcurl gives it.
  bool take_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      location.reset();
    } else if (base::starts_with_ignoring_ascii_case(line, "location:")) {
      if (!location) location = std::string(base::trim(net::without_line_end(line).substr(9), " \t"));
    } else if (net::without_line_end(line).empty()) {
      const long status = this->status();
      if (status < 200) return true;
      head_complete = true;
      redirect_target = followed_target(status);
      if (!redirect_target) {
        final_head_seen = true;
        body_deadline = Clock::now() + body_limit;
      }
    }
    return true;
  }

  // Takes a piece of a response body; false ends the transfer with a write error.
  bool take_body(std::string_view bytes) {
    if (body_too_long || bytes.size() > kMaxBodyBytes - body.size()) {
      body_too_long = true;
      // A redirect about to be followed is read to its end, unkept, since libcurl gives
      // its location only then; any other response ends here.
      return !final_head_seen;
    }
    body.append(bytes);
    return true;
  }
};

// The "Accept" field in place of libcurl's, and none of the "Proxy-Connection" field
// that libcurl adds for a proxy; libcurl adds "Host" itself. Null when out of memory.
net::HeaderList request_fields() {
  net::HeaderList fields;
  for (const char* field : {"accept: */*", "Proxy-Connection:"}) {
    curl_slist* extended = curl_slist_append(fields.get(), field);
    if (!extended) return nullptr;
    (void)fields.release();
    fields.reset(extended);
  }
  return fields;
}

}  // namespace

struct DropClient::Impl {
  ProxySettings proxies;
  net::EasyHandle easy;
  net::MultiHandle multi;
  Exchange exchange;
  net::HeaderList header_fields = request_fields();

  // Points the handle at `url` with the proxy for its scheme. False when the URL
  // cannot be requested.
  bool aim_at(const net::ParsedUrl& url) {
    auto scheme = url.part(CURLUPART_SCHEME);
    auto text = url.secret_part(CURLUPART_URL);
    if (!text || (scheme != "http" && scheme != "https")) return false;
    const std::string& proxy = scheme == "https" ? proxies.for_https : proxies.for_http;
    net::set_option(easy.get(), CURLOPT_URL, text->c_str());
    net::set_option(easy.get(), CURLOPT_PROXY, proxy.c_str());
    return true;
  }

  // Runs one transfer of the current request until it ends or `head_deadline`
  // (then, once the final head is in, the body deadline) passes. CURLE_OK when the
  // whole response was read.
  CURLcode transfer(const net::ParsedUrl& request, Clock::time_point head_deadline) {
    exchange.restart(request);
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) return CURLE_FAILED_INIT;
    const CURLcode result = drive(head_deadline);
    curl_multi_remove_handle(multi.get(), easy.get());
    return result;
  }

  // Lets libcurl work on the transfer until it ends (its result), its deadline passes
  // (CURLE_OPERATION_TIMEDOUT) or libcurl fails (CURLE_FAILED_INIT).
  CURLcode drive(Clock::time_point head_deadline) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
      if (running == 0) return ended_transfer_result();
      if (auto failure = wait_until(exchange.body_deadline.value_or(head_deadline))) return *failure;
    }
  }

  // Waits until libcurl has work or `deadline`; nothing when the transfer may go on.
  std::optional<CURLcode> wait_until(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return CURLE_OPERATION_TIMEDOUT;
    // libcurl wakes up earlier when it has work of its own due.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    int wait_ms = static_cast<int>(std::clamp<decltype(wait)>(wait, 1, std::numeric_limits<int>::max()));
    if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    return std::nullopt;
  }

  // The result that libcurl gives for the transfer that has ended.
  CURLcode ended_transfer_result() {
    CURLcode result = CURLE_OPERATION_TIMEDOUT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    return result;
  }

  // The outcome of a transfer that ended before the response was read: once the final
  // head is in, its body is cut short, too long or late; before, there is no response.
  Outcome cut_short() const {
    if (exchange.final_head_seen) return UnreadableBody{exchange.status()};
    return NoReply{};
  }

  // The outcome of the final response, read to its end.
  Outcome final_reply() {
    if (exchange.body_too_long) return UnreadableBody{exchange.status()};
    return WholeReply{exchange.status(), std::move(exchange.body)};
  }
};

DropClient::DropClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DropClient::~DropClient() = default;

std::unique_ptr<DropClient> DropClient::create(ProxySettings proxies) {
  if (!net::curl_ready()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->proxies = std::move(proxies);
  impl->easy.reset(curl_easy_init());
  impl->multi.reset(curl_multi_init());
  if (!impl->easy || !impl->multi || !impl->header_fields) return nullptr;
  CURL* easy = impl->easy.get();
  impl->exchange.easy = easy;
  net::set_option(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  net::set_option(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  net::set_option(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Every URL requested is a net::ParsedUrl, whose path the program has made: libcurl
  // sends it as it is (libcurl 8 would take the "%2E%2E" of an encoded ".." for a dot
  // segment and remove it).
  net::set_option(easy, CURLOPT_PATH_AS_IS, 1L);
  net::set_option(easy, CURLOPT_NOSIGNAL, 1L);
  net::set_option(easy, CURLOPT_HTTPHEADER, impl->header_fields.get());
  net::set_option(easy, CURLOPT_NOPROXY, impl->proxies.no_proxy.c_str());
  net::set_option(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  net::set_option(easy, CURLOPT_HEADERFUNCTION, net::header_line_callback<Exchange>);
  net::set_option(easy, CURLOPT_HEADERDATA, &impl->exchange);
  net::set_option(easy, CURLOPT_WRITEFUNCTION, net::body_callback<Exchange>);
  net::set_option(easy, CURLOPT_WRITEDATA, &impl->exchange);
  return std::unique_ptr<DropClient>(new DropClient(std::move(impl)));
}

Outcome DropClient::get(std::string_view url, const TimeLimits& limits) {
  Impl& impl = *impl_;
  impl.exchange.body_limit = limits.for_body;
  const auto head_deadline = Clock::now() + limits.until_final_head;
  std::optional<net::ParsedUrl> target = net::ParsedUrl::parse(url);
  for (int redirects = 0; redirects <= kDropRedirects.max_followed; ++redirects) {
    if (!target || !impl.aim_at(*target)) return NoReply{};
    if (impl.transfer(*target, head_deadline) != CURLE_OK) return impl.cut_short();
    // libcurl takes a connection closed within the head for a response without body.
    if (!impl.exchange.head_complete) return NoReply{};
    std::optional<net::ParsedUrl> next = std::move(impl.exchange.redirect_target);
    if (!next) return impl.final_reply();
    target = std::move(next);
  }
  return NoReply{};  // one redirect more than kDropRedirects follows
}

}  // namespace rr::drop
