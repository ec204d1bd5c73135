#include "hub_http/hub_http.h"

#include <utility>

#include "base/internal_failure.h"
#include "hub_http/hub_connection.h"
#include "hub_http/probe.h"

namespace rr::hub_http {
namespace {

// The probe connection's GETs: each reply's body is read and dropped, so that the
// connection is kept for the next probe.
class ProbeHeads final : public HeadGet {
 public:
  explicit ProbeHeads(ConnectionSettings settings) : connection_(std::move(settings)) {}
  HeadResult get_head(const std::string& url, const net::HeaderFields& headers) override {
    return connection_.get(url, headers, nullptr);
  }

 private:
  HubConnection connection_;
};

// The download connection's GETs of a head alone. Stopping at the first body byte
// rather than at the head lets an empty body end the transfer normally, keeping the
// connection for the download that follows.
class DownloadHeads final : public HeadGet {
 public:
  explicit DownloadHeads(HubConnection& download) : download_(download) {}
  HeadResult get_head(const std::string& url, const net::HeaderFields& headers) override {
    class HeadOnly final : public BodySink {
      bool take_head(const net::ReplyHead&) override { return true; }
      bool take_body(std::span<const char>) override { return false; }
    } head_only;
    return download_.get(url, headers, &head_only);
  }

 private:
  HubConnection& download_;
};

}  // namespace

struct HubHttp::Impl {
  explicit Impl(HubConnectionSettings settings)
      : probe(std::move(settings.probe)), download(std::move(settings.download)), download_heads(download) {}
  ProbeHeads probe;
  HubConnection download;
  DownloadHeads download_heads;
};

HubHttp::HubHttp() = default;
HubHttp::~HubHttp() = default;

std::optional<TlsSetupError> HubHttp::connect() {
  RR_ASSERT(!impl_);
  auto settings = settings_from_environment();
  if (auto* failure = std::get_if<TlsSetupError>(&settings)) return std::move(*failure);
  impl_ = std::make_unique<Impl>(std::get<HubConnectionSettings>(std::move(settings)));
  return std::nullopt;
}

ProbeResult HubHttp::probe(const std::string& url, const net::HeaderFields& headers) {
  return hub_http::probe(impl_->probe, url, headers);
}

ContentHead HubHttp::content_head(const ProbeReply& probed) {
  return hub_http::content_head(probed, impl_->download_heads);
}

std::optional<RequestError> HubHttp::get_followed(const std::string& url, const net::HeaderFields& headers,
                                                  BodySink& sink) {
  auto result = impl_->download.get(url, headers, &sink);
  if (auto* failure = std::get_if<RequestError>(&result)) return std::move(*failure);
  return std::nullopt;
}

}  // namespace rr::hub_http
