#pragma once
// One connection kind of the Hub client: a libcurl easy handle kept as long as the
// HubConnection, so that idle connections are reused by later requests.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include <curl/curl.h>

#include "hub_http/hub_http.h"
#include "hub_http/proxy_choice.h"
#include "hub_http/redirect.h"
#include "hub_http/tls_trust.h"
#include "net/curl_handles.h"

namespace rr::hub_http {

inline constexpr std::chrono::milliseconds kConnectLimit{30'000};

/// TCP keepalive on every connection: once nothing has come from the peer for
/// kKeepaliveIdle, a probe goes out every kKeepaliveInterval, and after
/// kKeepaliveProbes unanswered probes in a row the connection has failed. A live
/// peer's system answers the probes however slowly the server itself sends, so only
/// a peer that vanished without closing (a lost NAT entry, a proxy without power) is
/// given up, a minute after its last packet.
inline constexpr std::chrono::seconds kKeepaliveIdle{30};
inline constexpr std::chrono::seconds kKeepaliveInterval{5};
inline constexpr int kKeepaliveProbes = 6;

/// libcurl's receive buffer on the download connection, chosen by measurement: it
/// takes a fast body in a few reads per megabyte, where libcurl's default of
/// 16 KiB takes sixty-four.
inline constexpr long kDownloadReceiveBuffer = 512L << 10;

/// The request header line to hand to libcurl for `field`: "<name>: <value>", or
/// "<name>;" for an empty value (libcurl drops a field written "<name>:").
[[nodiscard]] std::string request_header_line(const net::HeaderField& field);

struct ConnectionSettings {
  TrustStore trust;
  std::optional<ProxyChoice> proxy;
  std::chrono::milliseconds connect_limit = kConnectLimit;
  std::optional<CdnChainRedirects> redirects{};  // none: every reply is handed back
  long receive_buffer = 0;                       // bytes; 0 keeps libcurl's default
};

/// The settings of the Hub's two connection kinds.
struct HubConnectionSettings {
  ConnectionSettings probe;     // follows no redirect
  ConnectionSettings download;  // follows kDownloadRedirects, reads with kDownloadReceiveBuffer
};

/// Both kinds' settings over `trust` and `proxy`.
[[nodiscard]] HubConnectionSettings hub_connection_settings(const TrustStore& trust,
                                                            const std::optional<ProxyChoice>& proxy);

/// Both kinds' settings from the environment as the Hub client is created:
/// OpenSSL's default trust and the first usable proxy variable. Fails only when the
/// trust cannot be set up.
[[nodiscard]] std::variant<HubConnectionSettings, TlsSetupError> settings_from_environment();

class HubConnection {
 public:
  explicit HubConnection(ConnectionSettings settings);
  ~HubConnection();
  HubConnection(const HubConnection&) = delete;
  HubConnection& operator=(const HubConnection&) = delete;

  /// GET of `url` carrying "Host", "Accept: */*", "accept-encoding: gzip" and
  /// `headers`, following redirects as the settings' policy says. The final reply's
  /// head and decoded body go to `sink` when there is one and are discarded
  /// otherwise; the head is returned, also when the sink stopped the transfer.
  /// Status 400 or above and transport failures give a RequestError.
  [[nodiscard]] HeadResult get(const std::string& url, const net::HeaderFields& headers, BodySink* sink);

 private:
  struct Transfer;
  struct Redirect {
    std::string url;  // where the request goes next
  };
  using Ending = std::variant<net::ReplyHead, RequestError, Redirect>;

  // Runs one transfer of `transfer`'s request with `headers`: the final reply's
  // head, why there is none, or the redirect to follow.
  [[nodiscard]] Ending perform(Transfer& transfer, const net::HeaderFields& headers);
  // The failure of a transfer that libcurl ended with `code`.
  [[nodiscard]] RequestError failure_of(CURLcode code, const Transfer& transfer) const;

  ConnectionSettings settings_;
  net::EasyHandle handle_;
  char error_text_[CURL_ERROR_SIZE] = {};
  int socket_error_ = 0;  // errno of the last socket that could not be opened
};

}  // namespace rr::hub_http
