/*
 * Keeps two Hub connections that start from the same environment settings and differ in redirect
 * following and receive buffer size. create reads the settings once and passes a TLS setup failure
 * straight back; after that, probe and download each forward to their own connection's get, with
 * the sink marking the difference between them.
 */
#include "hub/hub_http.h"

#include "base/internal_failure.h"
#include "hub/hub_connection.h"

namespace rr::hub {

struct HubHttp::Impl {
  Impl(ConnectionSettings probe_settings, ConnectionSettings download_settings)
      : probe(std::move(probe_settings)), download(std::move(download_settings)) {}
  HubConnection probe;
  HubConnection download;
};

std::variant<std::unique_ptr<HubHttp>, TlsSetupFailure> HubHttp::create() {
  auto settings = settings_from_environment();
  if (auto* failure = std::get_if<TlsSetupFailure>(&settings)) return std::move(*failure);
  ConnectionSettings probe_settings = std::get<ConnectionSettings>(std::move(settings));
  // Copied before probe_settings is moved into Impl below; the changes that follow therefore touch
  // the download connection alone.
  ConnectionSettings download_settings = probe_settings;
  download_settings.follow_redirects = true;
  download_settings.receive_buffer = kDownloadReceiveBuffer;
  auto impl = std::make_unique<Impl>(std::move(probe_settings), std::move(download_settings));
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<HubHttp>(new HubHttp(std::move(impl)));
}

HubHttp::HubHttp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
HubHttp::~HubHttp() = default;

ProbeResult HubHttp::probe(const std::string& url, const HeaderFields& headers) {
  auto result = impl_->probe.get(url, headers, nullptr);
  if (auto* failure = std::get_if<RequestFailure>(&result)) return std::move(*failure);
  // ProbeResult has no Aborted alternative, so this outcome has to be ruled out before the get
  // below.
  RR_ASSERT(std::holds_alternative<ReplyHead>(result));  // only a sink can abort
  return std::get<ReplyHead>(std::move(result));
}

DownloadResult HubHttp::download(const std::string& url, const HeaderFields& headers, const BodySink& sink) {
  return impl_->download.get(url, headers, &sink);
}

}  // namespace rr::hub
