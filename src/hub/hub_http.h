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

#include "hub/request_failure.h"
#include "hub/tls_trust.h"
#include "net/reply_head.h"

namespace rr::hub {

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

using ProbeResult = std::variant<ReplyHead, RequestFailure>;
using DownloadResult = std::variant<ReplyHead, RequestFailure, Aborted>;

class HubHttp {
 public:
  /// Sets up both connection kinds with proxies from the environment. Fails only
  /// when the TLS context cannot be set up.
  [[nodiscard]] static std::variant<std::unique_ptr<HubHttp>, TlsSetupFailure> create();
  ~HubHttp();
  HubHttp(const HubHttp&) = delete;
  HubHttp& operator=(const HubHttp&) = delete;

  /// GET on the probe connection; a redirect reply is handed back unchanged and the
  /// body is discarded. Status 400 or above is a failure.
  [[nodiscard]] ProbeResult probe(const std::string& url, const HeaderFields& headers);

  /// GET on the download connection, following redirects; the final reply's head
  /// and body go to `sink`. Status 400 or above is a failure and reaches no sink.
  [[nodiscard]] DownloadResult download(const std::string& url, const HeaderFields& headers, const BodySink& sink);

 private:
  struct Impl;
  explicit HubHttp(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rr::hub
