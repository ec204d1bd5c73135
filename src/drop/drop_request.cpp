#include "drop/drop_request.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "base/text.h"
#include "net/curl_calls.h"
#include "net/curl_handles.h"
#include "net/parsed_url.h"
#include "net/reply_head.h"

namespace rr::drop {
namespace {

using Clock = std::chrono::steady_clock;

// What one response has shown so far, filled in by libcurl's callbacks.
struct Exchange {
  CURL* easy = nullptr;
  Clock::duration body_limit{};
  std::string body;
  bool body_too_long = false;    // more than kMaxBodyBytes came: not kept
  bool location_seen = false;    // in the head being read
  bool head_complete = false;    // a head with a final status ended with its empty line
  bool final_head_seen = false;  // ... and is not a redirect about to be followed
  std::optional<Clock::time_point> body_deadline;

  // Takes one line of a response head as libcurl gives it.
  bool take_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      location_seen = false;
    } else if (base::starts_with_ignoring_ascii_case(line, "location:")) {
      location_seen = true;
    } else if (net::without_line_end(line).empty()) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (status < 200) return true;
      head_complete = true;
      if (!(net::is_followed_redirect(status) && location_seen)) {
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

  // Runs one transfer of the current request until it ends or `head_deadline`
  // (then, once the final head is in, the body deadline) passes. CURLE_OK when the
  // whole response was read.
  CURLcode transfer(Clock::time_point head_deadline) {
    exchange.body.clear();
    exchange.body_too_long = false;
    exchange.location_seen = false;
    exchange.head_complete = false;
    exchange.final_head_seen = false;
    exchange.body_deadline.reset();
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OPERATION_TIMEDOUT;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        break;
      }
      auto deadline = exchange.body_deadline.value_or(head_deadline);
      auto now = Clock::now();
      if (now >= deadline) break;
      // libcurl wakes up earlier when it has work of its own due.
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      int wait_ms = static_cast<int>(std::clamp<decltype(wait)>(wait, 1, std::numeric_limits<int>::max()));
      if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    curl_multi_remove_handle(multi.get(), easy.get());
    return result;
  }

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

  net::HeaderList header_fields = request_fields();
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
  auto target = net::ParsedUrl::parse(url);
  if (!target) return NoReply{};
  for (int redirects = 0;;) {
    if (!impl.aim_at(*target)) return NoReply{};
    CURLcode result = impl.transfer(head_deadline);
    long status = 0;
    curl_easy_getinfo(impl.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) {
      if (impl.exchange.final_head_seen) return UnreadableBody{status};
      return NoReply{};
    }
    // libcurl takes a connection closed within the head for a response without body.
    if (!impl.exchange.head_complete) return NoReply{};
    // A location that does not resolve to a URL leaves the response as the final one.
    char* location = nullptr;
    curl_easy_getinfo(impl.easy.get(), CURLINFO_REDIRECT_URL, &location);
    auto next = net::is_followed_redirect(status) && location ? net::ParsedUrl::parse(location, CURLU_NON_SUPPORT_SCHEME) : std::nullopt;
    if (!next) {
      if (impl.exchange.body_too_long) return UnreadableBody{status};
      return Reply{status, std::move(impl.exchange.body)};
    }
    if (++redirects > kMaxRedirects) return NoReply{};
    target = std::move(next);
  }
}

}  // namespace rr::drop
