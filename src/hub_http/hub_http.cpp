#include "hub_http/hub_http.h"

#include <utility>

#include "hub_http/hub_connection.h"
#include "hub_http/probe.h"

namespace rr::hub_http {

struct HubHttp::Impl {
  explicit Impl(HubConnectionSettings settings)
      : probe(std::move(settings.probe)), download(std::move(settings.download)) {}
  HubConnection probe;
  HubConnection download;
};

std::variant<std::unique_ptr<HubHttp>, TlsSetupError> HubHttp::create() {
  auto settings = settings_from_environment();
  if (auto* failure = std::get_if<TlsSetupError>(&settings)) return std::move(*failure);
  auto impl = std::make_unique<Impl>(std::get<HubConnectionSettings>(std::move(settings)));
  return std::unique_ptr<HubHttp>(new HubHttp(std::move(impl)));
}

HubHttp::HubHttp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HubHttp::~HubHttp() = default;

ProbeResult HubHttp::probe(const std::string& url, const net::HeaderFields& headers) {
  const UnfollowedGet get = [this](const std::string& request_url, const net::HeaderFields& request_headers) {
    return impl_->probe.get(request_url, request_headers, nullptr);
  };
  return hub_http::probe(get, url, headers);
}

std::optional<RequestError> HubHttp::get_followed(const std::string& url, const net::HeaderFields& headers,
                                                  BodySink& sink) {
  auto result = impl_->download.get(url, headers, &sink);
  if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
  return std::nullopt;
}

HeadResult HubHttp::get_head_followed(const std::string& url, const net::HeaderFields& headers) {
  // Stopping at the first body byte rather than at the head lets an empty body end
  // the transfer normally, keeping the connection for the download that follows.
  class HeadOnly final : public BodySink {
    bool take_head(const net::ReplyHead&) override { return true; }
    bool take_body(std::span<const char>) override { return false; }
  } head_only;
  return impl_->download.get(url, headers, &head_only);
}

}  // namespace rr::hub_http
