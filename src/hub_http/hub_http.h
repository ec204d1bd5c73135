#pragma once
// The Hub's requests on its two HTTP connection kinds: the probe connection, which
// follows no redirect itself and carries the probe (see probe.h), and the download
// connection, which follows kDownloadRedirects, dropping credentials. Both live as
// long as their HubHttp, one Hub client's, so that idle connections are reused by
// that client's later requests; the model job makes a new client, with connections
// of its own, for each model.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "hub_http/request_error.h"
#include "hub_http/tls_trust.h"
#include "net/reply_head.h"

namespace rr::hub_http {

/// Receives a download's final reply: first its head, then its body in pieces.
/// Returning false from either stops the transfer, which then ends without a
/// failure of its own: the sink knows why it stopped.
/// Filled by model/hub_client.cpp's PartFileSink for a download, and by
/// hub_http.cpp's HeadOnly for a head alone.
class BodySink {
 public:
  virtual ~BodySink() = default;
  [[nodiscard]] virtual bool take_head(const net::ReplyHead& head) = 0;
  [[nodiscard]] virtual bool take_body(std::span<const char> bytes) = 0;
};

/// A final reply's head, or why the request got none.
using HeadResult = std::variant<net::ReplyHead, RequestError>;

/// A GET of which only the reply's head is wanted, on one connection: an interface
/// so that the probe can be tested over scripted replies.
/// Filled by hub_http.cpp's ProbeHeads (the probe connection, which follows no
/// redirect) and DownloadHeads (the download connection).
class HeadGet {
 public:
  virtual ~HeadGet() = default;
  [[nodiscard]] virtual HeadResult get_head(const std::string& url, const net::HeaderFields& headers) = 0;
};

/// A request to repeat elsewhere.
struct Request {
  std::string url;
  net::HeaderFields headers;
};

/// The reply that ended a probe: the first one that the probe does not follow.
struct ProbeReply {
  net::ReplyHead head;
  /// For a reply of status 300 to 399 whose location the probe can read (see
  /// kProbeRedirects): the probe's request at where it leads, where the content
  /// lives; never plain http after https, and without credentials when it leaves
  /// the origin. Read by content_head (probe.h).
  std::optional<Request> content_request;
};
using ProbeResult = std::variant<ProbeReply, RequestError>;

/// Why a probe reply that says the content is elsewhere does not say where.
enum class LocationFault {
  missing,   // it has no "Location" field
  unusable,  // its location cannot be read as the probe reads it
};

/// The head that tells a probed file's size, or why there is none.
using ContentHead = std::variant<net::ReplyHead, RequestError, LocationFault>;

/// The requests the Hub file client makes, each a GET. Status 400 or above and
/// transport failures give a RequestError. An interface so that the client can be
/// tested over scripted replies; filled by HubHttp.
class HubRequests {
 public:
  virtual ~HubRequests() = default;

  /// Sets up the connections; called once, before any request. Fails only when
  /// the TLS context cannot be set up.
  [[nodiscard]] virtual std::optional<TlsSetupError> connect() = 0;

  /// The probe of `url` (see probe.h) on the probe connection. A redirect that the
  /// probe cannot follow fails: too many, to plain http, or bad_redirect for a
  /// location that cannot be used.
  [[nodiscard]] virtual ProbeResult probe(const std::string& url, const net::HeaderFields& headers) = 0;

  /// The head that tells the size of the content that `probed` is about (see
  /// content_head in probe.h), asked for on the download connection.
  [[nodiscard]] virtual ContentHead content_head(const ProbeReply& probed) = 0;

  /// Follows redirects; the final reply's head and body go to `sink`. Nothing when
  /// the transfer ended, whole or stopped by the sink; a failure reaches no sink
  /// before the head and may come after part of the body.
  [[nodiscard]] virtual std::optional<RequestError> get_followed(const std::string& url,
                                                                 const net::HeaderFields& headers, BodySink& sink) = 0;
};

class HubHttp final : public HubRequests {
 public:
  /// No connection yet: connect() sets them up.
  HubHttp();
  ~HubHttp() override;
  HubHttp(const HubHttp&) = delete;
  HubHttp& operator=(const HubHttp&) = delete;

  /// Sets up both connection kinds with proxies from the environment.
  [[nodiscard]] std::optional<TlsSetupError> connect() override;

  [[nodiscard]] ProbeResult probe(const std::string& url, const net::HeaderFields& headers) override;

  [[nodiscard]] ContentHead content_head(const ProbeReply& probed) override;

  /// On the download connection.
  [[nodiscard]] std::optional<RequestError> get_followed(const std::string& url, const net::HeaderFields& headers,
                                                         BodySink& sink) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // none until connect()
};

}  // namespace rr::hub_http
