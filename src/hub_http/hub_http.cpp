#include "hub_http/hub_http.h"

#include <optional>

#include "base/internal_failure.h"
#include "hub_http/hub_connection.h"

namespace rr::hub_http {

struct HubHttp::Impl {
  Impl(ConnectionSettings probe_settings, ConnectionSettings download_settings)
      : probe(std::move(probe_settings)), download(std::move(download_settings)) {}
  HubConnection probe;
  HubConnection download;
};

std::variant<std::unique_ptr<HubHttp>, TlsSetupError> HubHttp::create() {
  auto settings = settings_from_environment();
  if (auto* failure = std::get_if<TlsSetupError>(&settings)) return std::move(*failure);
  ConnectionSettings probe_settings = std::get<ConnectionSettings>(std::move(settings));
  ConnectionSettings download_settings = probe_settings;
  download_settings.follow_redirects = true;
  download_settings.receive_buffer = kDownloadReceiveBuffer;
  auto impl = std::make_unique<Impl>(std::move(probe_settings), std::move(download_settings));
  return std::unique_ptr<HubHttp>(new HubHttp(std::move(impl)));
}

HubHttp::HubHttp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HubHttp::~HubHttp() = default;

ProbeResult HubHttp::get_unfollowed(const std::string& url, const HeaderFields& headers) {
  auto result = impl_->probe.get(url, headers, nullptr);
  if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
  RR_ASSERT(std::holds_alternative<ReplyHead>(result));  // only a sink can abort
  return std::get<ReplyHead>(std::move(result));
}

DownloadResult HubHttp::get_followed(const std::string& url, const HeaderFields& headers, const BodySink& sink) {
  return impl_->download.get(url, headers, &sink);
}

ProbeResult HubHttp::get_head_followed(const std::string& url, const HeaderFields& headers) {
  std::optional<ReplyHead> head;
  // Stopping at the first body byte rather than at the head lets an empty body end
  // the transfer normally, keeping the connection for the download that follows.
  const BodySink keep_head{[&](const ReplyHead& received) {
                             head = received;
                             return true;
                           },
                           [](std::span<const char>) { return false; }};
  auto result = impl_->download.get(url, headers, &keep_head);
  if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
  RR_ASSERT(head.has_value());  // a head always reaches the sink
  return *std::move(head);
}

}  // namespace rr::hub_http
