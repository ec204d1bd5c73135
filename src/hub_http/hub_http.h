#pragma once
// The Hub's requests on its two HTTP connection kinds: the probe connection, which
// follows no redirect itself and carries the probe (see probe.h), and the download
// connection, which follows kDownloadRedirects, dropping credentials. Both are kept
// for the client's lifetime so that idle connections are reused.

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
class BodySink {
 public:
  virtual ~BodySink() = default;
  [[nodiscard]] virtual bool take_head(const net::ReplyHead& head) = 0;
  [[nodiscard]] virtual bool take_body(std::span<const char> bytes) = 0;
};

/// The reply that ended a probe: the first one that the probe does not follow.
struct ProbeReply {
  net::ReplyHead head;
  /// For a reply of status 300 to 399 whose location the probe can read: where it
  /// leads (see redirect_outcome under kProbeRedirects), where the content lives;
  /// never plain http after https.
  std::optional<std::string> leads_to;
};

/// A final reply's head, or why the request got none.
using HeadResult = std::variant<net::ReplyHead, RequestError>;
using ProbeResult = std::variant<ProbeReply, RequestError>;

/// The requests the Hub file client makes, each a GET. Status 400 or above and
/// transport failures give a RequestError.
class HubRequests {
 public:
  virtual ~HubRequests() = default;

  /// The probe of `url` (see probe.h) on the probe connection. A redirect that the
  /// probe cannot follow fails: too many, to plain http, or bad_redirect for a
  /// location that cannot be used.
  [[nodiscard]] virtual ProbeResult probe(const std::string& url, const net::HeaderFields& headers) = 0;

  /// Follows redirects; the final reply's head and body go to `sink`. Nothing when
  /// the transfer ended, whole or stopped by the sink; a failure reaches no sink
  /// before the head and may come after part of the body.
  [[nodiscard]] virtual std::optional<RequestError> get_followed(const std::string& url,
                                                                 const net::HeaderFields& headers, BodySink& sink) = 0;

  /// Follows redirects and returns the final reply's head; its body is not read.
  [[nodiscard]] virtual HeadResult get_head_followed(const std::string& url, const net::HeaderFields& headers) = 0;
};

class HubHttp final : public HubRequests {
 public:
  /// Sets up both connection kinds with proxies from the environment. Fails only
  /// when the TLS context cannot be set up.
  [[nodiscard]] static std::variant<std::unique_ptr<HubHttp>, TlsSetupError> create();
  ~HubHttp() override;
  HubHttp(const HubHttp&) = delete;
  HubHttp& operator=(const HubHttp&) = delete;

  [[nodiscard]] ProbeResult probe(const std::string& url, const net::HeaderFields& headers) override;

  /// On the download connection.
  [[nodiscard]] std::optional<RequestError> get_followed(const std::string& url, const net::HeaderFields& headers,
                                                         BodySink& sink) override;

  /// On the download connection.
  [[nodiscard]] HeadResult get_head_followed(const std::string& url, const net::HeaderFields& headers) override;

 private:
  struct Impl;
  explicit HubHttp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rr::hub_http
