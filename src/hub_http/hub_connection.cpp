#include "hub_http/hub_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <span>
#include <string_view>
#include <utility>

#include "base/internal_failure.h"
#include "base/posix_io.h"
#include "hub_http/curl_failure.h"
#include "hub_http/redirect.h"
#include "hub_http/request_error.h"
#include "net/curl_calls.h"
#include "net/proxy_variables.h"
#include "net/reply_head.h"

namespace rr::hub_http {
namespace {

using net::HeadLine;
using net::set_option;

// A body that reaches no sink (a probe's, a followed redirect's) is read to its end
// so that the connection can be reused, unless it is longer than this: then the
// connection is dropped instead.
constexpr size_t kMaxDrainedBody = 64 * 1024;

}  // namespace

// One transfer of a request, fed by libcurl's callbacks: its reply as it arrives and,
// when the transfer is ended before libcurl would end it, why.
struct HubConnection::Transfer {
  // the request
  std::string url;
  const std::string& first_url;
  int redirects_followed;
  const std::optional<CdnChainRedirects>& redirects;
  BodySink* sink;

  // what has arrived
  net::ReplyHeadReader reading{};
  net::ReplyHead& head = reading.head();
  bool body_to_sink = false;
  size_t body_drained = 0;

  // how it ends
  std::optional<RequestError> failure{};         // the reply is unusable
  bool stopped = false;                          // the sink had enough, or an unread body was too long
  std::optional<std::string> redirect_target{};  // the reply is a redirect to follow

  // Takes one line of the header block as libcurl gives it; false stops the transfer.
  bool take_header_line(std::string_view line) {
    switch (reading.take_line(line)) {
      case HeadLine::more: return true;
      case HeadLine::complete: return end_of_head();
      case HeadLine::bad_status: return fail(RequestError::transport(url, RequestErrorKind::bad_status));
      case HeadLine::bad_header: return fail(RequestError::transport(url, RequestErrorKind::bad_header));
    }
    base::internal_failure("unknown HeadLine");
  }

  bool end_of_head() {
    if (head.status >= 400) {
      auto redirected_from = redirects_followed > 0 ? std::optional(first_url) : std::nullopt;
      return fail(RequestError::status(url, head.status, std::move(redirected_from)));
    }
    if (redirects) {
      auto outcome = redirect_outcome(*redirects, head.status, redirects_followed, url, head.header("Location"));
      switch (outcome.kind) {
        case RedirectOutcome::Kind::too_many: return fail(RequestError::too_many_redirects(url, outcome.reached));
        case RedirectOutcome::Kind::bad_location: return fail(RequestError::bad_redirect(url, outcome.target));
        case RedirectOutcome::Kind::insecure: return fail(RequestError::insecure_redirect(url, outcome.target));
        case RedirectOutcome::Kind::follow:
          redirect_target = std::move(outcome.target);  // this reply's body is read and dropped
          return true;
        case RedirectOutcome::Kind::hand_back: break;
      }
    }
    if (sink == nullptr) return true;
    body_to_sink = true;
    return sink->take_head(head) || stop();
  }

  bool take_body(std::span<const char> bytes) {
    if (body_to_sink) return sink->take_body(bytes) || stop();
    body_drained += bytes.size();
    return body_drained <= kMaxDrainedBody || stop();
  }

  bool fail(RequestError reason) {
    failure = std::move(reason);
    return false;
  }

  bool stop() {
    stopped = true;
    return false;
  }
};

namespace {

CURLcode on_tls_context(CURL*, void* ssl_ctx, void* user) {
  return net::guarded_callback(CURLE_ABORTED_BY_CALLBACK, [&] {
    use_trust(ssl_ctx, *static_cast<const TrustStore*>(user));
    return CURLE_OK;
  });
}

// Opens the sockets as libcurl would, keeping the system's reason when that fails:
// libcurl itself reports any failure here as "Couldn't connect to server".
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  curl_socket_t opened = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (opened == CURL_SOCKET_BAD) *static_cast<int*>(user) = errno;
  return opened;
}

// libcurl sets keepalive's idle time and interval itself but not the probe count.
int on_socket_created(void*, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  const int probes = kKeepaliveProbes;
  return setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 ? CURL_SOCKOPT_OK
                                                                                   : CURL_SOCKOPT_ERROR;
}

// "Host" and "Accept: */*" are libcurl's own; "accept-encoding" is written here in
// its lower-case form, while CURLOPT_ACCEPT_ENCODING has libcurl decode the body.
net::HeaderList request_header_list(const net::HeaderFields& headers) {
  net::HeaderList list(curl_slist_append(nullptr, "accept-encoding: gzip"));
  RR_ASSERT(list != nullptr);
  for (const auto& field : headers) {
    curl_slist* longer = curl_slist_append(list.get(), request_header_line(field).c_str());
    RR_ASSERT(longer != nullptr);
  }
  return list;
}

}  // namespace

std::string request_header_line(const net::HeaderField& field) {
  if (field.value.empty()) return field.name + ";";
  return field.name + ": " + field.value;
}

HubConnectionSettings hub_connection_settings(const TrustStore& trust, const std::optional<ProxyChoice>& proxy) {
  return {
      .probe = {.trust = trust, .proxy = proxy},
      .download = {
          .trust = trust, .proxy = proxy, .redirects = kDownloadRedirects, .receive_buffer = kDownloadReceiveBuffer}};
}

std::variant<HubConnectionSettings, TlsSetupError> settings_from_environment() {
  auto trust = load_default_trust();
  if (auto* failure = std::get_if<TlsSetupError>(&trust)) return std::move(*failure);
  return hub_connection_settings(std::get<TrustStore>(trust), choose_proxy(net::process_environment));
}

HubConnection::HubConnection(ConnectionSettings settings) : settings_(std::move(settings)) {
  RR_ASSERT(net::curl_ready());
  handle_.reset(curl_easy_init());
  RR_ASSERT(handle_ != nullptr);

  set_option(handle_.get(), CURLOPT_ERRORBUFFER, error_text_);
  set_option(handle_.get(), CURLOPT_NOSIGNAL, 1L);
  set_option(handle_.get(), CURLOPT_HTTPGET, 1L);
  set_option(handle_.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set_option(handle_.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  set_option(handle_.get(), CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed in get()
  // The URLs asked for come without dot segments (model/hub_urls.h, net/location.h):
  // sent as they are, since libcurl 8 would take an encoded "%2E" for a dot as well.
  set_option(handle_.get(), CURLOPT_PATH_AS_IS, 1L);
  set_option(handle_.get(), CURLOPT_ACCEPT_ENCODING, "gzip");
  set_option(handle_.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_limit.count()));
  set_option(handle_.get(), CURLOPT_TCP_KEEPALIVE, 1L);
  set_option(handle_.get(), CURLOPT_TCP_KEEPIDLE, static_cast<long>(kKeepaliveIdle.count()));
  set_option(handle_.get(), CURLOPT_TCP_KEEPINTVL, static_cast<long>(kKeepaliveInterval.count()));
  set_option(handle_.get(), CURLOPT_SOCKOPTFUNCTION, on_socket_created);
  set_option(handle_.get(), CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  set_option(handle_.get(), CURLOPT_OPENSOCKETDATA, &socket_error_);
  if (settings_.receive_buffer != 0) set_option(handle_.get(), CURLOPT_BUFFERSIZE, settings_.receive_buffer);

  // Only the proxy chosen here is used, for every host: an empty proxy switches
  // libcurl's own reading of the proxy variables off, an empty no-proxy list that
  // of NO_PROXY.
  set_option(handle_.get(), CURLOPT_PROXY, settings_.proxy ? settings_.proxy->url.c_str() : "");
  set_option(handle_.get(), CURLOPT_NOPROXY, "");
  if (settings_.proxy && settings_.proxy->user) {
    set_option(handle_.get(), CURLOPT_PROXYUSERNAME, settings_.proxy->user->c_str());
    set_option(handle_.get(), CURLOPT_PROXYPASSWORD, settings_.proxy->password.value_or("").c_str());
  }
  set_option(handle_.get(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // libcurl loads no certificates itself; every TLS context gets the shared store.
  set_option(handle_.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  set_option(handle_.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  set_option(handle_.get(), CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set_option(handle_.get(), CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set_option(handle_.get(), CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
  set_option(handle_.get(), CURLOPT_SSL_CTX_DATA, &settings_.trust);

  set_option(handle_.get(), CURLOPT_HEADERFUNCTION, net::header_line_callback<Transfer>);
  set_option(handle_.get(), CURLOPT_WRITEFUNCTION, net::body_callback<Transfer>);
}

HubConnection::~HubConnection() = default;

HeadResult HubConnection::get(const std::string& url, const net::HeaderFields& headers, BodySink* sink) {
  net::HeaderFields redirect_headers;
  const net::HeaderFields* request_headers = &headers;
  std::string request_url = url;
  for (int followed = 0;; ++followed) {
    Transfer transfer{.url = std::move(request_url),
                      .first_url = url,
                      .redirects_followed = followed,
                      .redirects = settings_.redirects,
                      .sink = sink};
    Ending ended = perform(transfer, *request_headers);
    if (auto* redirect = std::get_if<Redirect>(&ended)) {
      request_url = std::move(redirect->url);
      if (followed == 0) {
        redirect_headers = headers_for_redirect(*settings_.redirects, headers);
        request_headers = &redirect_headers;
      }
      continue;
    }
    if (auto* failure = std::get_if<RequestError>(&ended)) return std::move(*failure);
    return std::get<net::ReplyHead>(std::move(ended));
  }
}

HubConnection::Ending HubConnection::perform(Transfer& transfer, const net::HeaderFields& headers) {
  net::HeaderList header_list = request_header_list(headers);
  set_option(handle_.get(), CURLOPT_URL, transfer.url.c_str());
  set_option(handle_.get(), CURLOPT_HTTPHEADER, header_list.get());
  set_option(handle_.get(), CURLOPT_HEADERDATA, &transfer);
  set_option(handle_.get(), CURLOPT_WRITEDATA, &transfer);
  error_text_[0] = '\0';
  socket_error_ = 0;
  const CURLcode code = curl_easy_perform(handle_.get());
  set_option(handle_.get(), CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  if (transfer.failure) return std::move(*transfer.failure);
  // A transfer stopped on purpose ends with libcurl's write error, which is no failure.
  if (code != CURLE_OK && !transfer.stopped) return failure_of(code, transfer);
  if (!transfer.reading.complete()) return RequestError::transport(transfer.url, RequestErrorKind::bad_status);
  if (transfer.redirect_target) return Redirect{std::move(*transfer.redirect_target)};
  return std::move(transfer.head);
}

RequestError HubConnection::failure_of(CURLcode code, const Transfer& transfer) const {
  TransferFacts facts{.code = code,
                      .through_proxy = settings_.proxy.has_value(),
                      .status_line_seen = transfer.reading.status_line_seen(),
                      .head_complete = transfer.reading.complete(),
                      .socket_error = socket_error_};
  long value = 0;
  if (curl_easy_getinfo(handle_.get(), CURLINFO_HTTP_CONNECTCODE, &value) == CURLE_OK)
    facts.proxy_connect_status = value;
  if (curl_easy_getinfo(handle_.get(), CURLINFO_PROXY_ERROR, &value) == CURLE_OK)
    facts.proxy_error = static_cast<CURLproxycode>(value);
  if (curl_easy_getinfo(handle_.get(), CURLINFO_REQUEST_SIZE, &value) == CURLE_OK) facts.request_sent = value > 0;
  std::string cause = socket_error_ != 0       ? base::os_error_text(socket_error_)
                      : error_text_[0] != '\0' ? error_text_
                                               : curl_easy_strerror(code);
  auto [kind, detail] = classify_transfer_failure(facts);
  return RequestError::transport(transfer.url, kind, std::string(detail), std::move(cause));
}

}  // namespace rr::hub_http
