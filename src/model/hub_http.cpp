/*
 * Defines a Hub connection whose create(), probe(), download() and header lookup each end in an
 * internal failure with one shared text.
 */
#include "model/hub_http.h"

#include "main/output.h"

namespace rr::model {

struct HubHttp::Impl {};

std::optional<std::string_view> ReplyHead::header(std::string_view) const {
  out::internal_failure("Hub connections are not available yet");
}

std::variant<std::unique_ptr<HubHttp>, std::string> HubHttp::create() {
  out::internal_failure("Hub connections are not available yet");
}

HubHttp::HubHttp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because the unique_ptr needs the full type to delete it.
HubHttp::~HubHttp() = default;

ProbeResult HubHttp::probe(const std::string&, const HeaderFields&) {
  out::internal_failure("Hub connections are not available yet");
}

DownloadResult HubHttp::download(const std::string&, const HeaderFields&, const BodySink&) {
  out::internal_failure("Hub connections are not available yet");
}

}  // namespace rr::model
