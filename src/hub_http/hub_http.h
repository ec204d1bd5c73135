#pragma once
// The two HTTP connection kinds through which the Hub file client reaches the Hub:
// the probe connection (follows no redirects) and the download connection (follows
// up to four, dropping credentials). Both are kept for the client's lifetime so that
// idle connections are reused.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "hub_http/request_error.h"
#include "hub_http/tls_trust.h"
#include "net/reply_head.h"

namespace rr::hub_http {

using net::HeaderField;
using net::HeaderFields;
using net::ReplyHead;

/// Receives a download's reply: first its head, then its body in pieces. Returning
/// false from either stops the transfer; the request then ends in `aborted`.
struct BodySink {
  std::function<bool(const ReplyHead& head)> on_head;
  std::function<bool(std::span<const char> bytes)> on_body;
};

/// The request was stopped by the sink; the sink knows why.
struct Aborted {};

using ProbeResult = std::variant<ReplyHead, RequestError>;
using DownloadResult = std::variant<ReplyHead, RequestError, Aborted>;

/// The requests the Hub file client makes, each a GET. Status 400 or above and
/// transport failures give a RequestError.
class HubRequests {
 public:
  virtual ~HubRequests() = default;

  /// Follows no redirect: a redirect reply is handed back unchanged and its body is
  /// discarded.
  [[nodiscard]] virtual ProbeResult get_unfollowed(const std::string& url, const HeaderFields& headers) = 0;

  /// Follows redirects; the final reply's head and body go to `sink`.
  [[nodiscard]] virtual DownloadResult get_followed(const std::string& url, const HeaderFields& headers,
                                                    const BodySink& sink) = 0;

  /// Follows redirects and returns the final reply's head; its body is not read.
  [[nodiscard]] virtual ProbeResult get_head_followed(const std::string& url, const HeaderFields& headers) = 0;
};

class HubHttp final : public HubRequests {
 public:
  /// Sets up both connection kinds with proxies from the environment. Fails only
  /// when the TLS context cannot be set up.
  [[nodiscard]] static std::variant<std::unique_ptr<HubHttp>, TlsSetupError> create();
  ~HubHttp() override;
  HubHttp(const HubHttp&) = delete;
  HubHttp& operator=(const HubHttp&) = delete;

  /// On the probe connection.
  [[nodiscard]] ProbeResult get_unfollowed(const std::string& url, const HeaderFields& headers) override;

  /// On the download connection; a failure reaches no sink.
  [[nodiscard]] DownloadResult get_followed(const std::string& url, const HeaderFields& headers,
                                            const BodySink& sink) override;

  /// On the download connection.
  [[nodiscard]] ProbeResult get_head_followed(const std::string& url, const HeaderFields& headers) override;

 private:
  struct Impl;
  explicit HubHttp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rr::hub_http
