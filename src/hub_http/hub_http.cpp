#include "hub_http/hub_http.h"

#include <optional>

#include "base/internal_failure.h"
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

ProbeResult HubHttp::probe(const std::string& url, const HeaderFields& headers) {
  const UnfollowedGet get = [this](const std::string& request_url, const HeaderFields& request_headers) -> HeadResult {
    auto result = impl_->probe.get(request_url, request_headers, nullptr);
    if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
    RR_ASSERT(std::holds_alternative<ReplyHead>(result));  // only a sink can abort
    return std::get<ReplyHead>(std::move(result));
  };
  return hub_http::probe(get, url, headers);
}

DownloadResult HubHttp::get_followed(const std::string& url, const HeaderFields& headers, const BodySink& sink) {
  return impl_->download.get(url, headers, &sink);
}

HeadResult HubHttp::get_head_followed(const std::string& url, const HeaderFields& headers) {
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
