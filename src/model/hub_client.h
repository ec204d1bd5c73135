#pragma once
// The Hugging Face Hub file client: finds a file in the model cache, or probes the
// Hub for its metadata, downloads it into the cache and links it into the
// snapshot tree.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "hub_http/hub_http.h"
#include "model/cache_folder.h"
#include "model/hub_error.h"
#include "progress/progress.h"

namespace rr::model {

/// The Hub every client talks to (scheme https, no trailing slash).
[[nodiscard]] std::string_view hub_endpoint();

/// "unknown/None; <client name>/<version>; c++/unknown"
[[nodiscard]] std::string user_agent();

/// Whether a download shows the progress display (on standard error, when that is a
/// terminal).
enum class DownloadProgress { shown, hidden };

struct HubClientSettings {
  std::filesystem::path cache_root;
  MissingFolder missing_cache_root = MissingFolder::leave;  // only the default root is made
  std::optional<std::string> token{};
  std::string endpoint;
  DownloadProgress progress = DownloadProgress::hidden;
  std::unique_ptr<hub_http::HubRequests> http;  // hub_http::HubHttp; connected at the first request
};

class HubClient {
 public:
  explicit HubClient(HubClientSettings settings);

  /// Makes sure `file_name` of `repository` (revision "main") is in the cache and
  /// returns <cache root>/models--<owner>--<name>/snapshots/<commit>/<file name>.
  /// A file linked under the commit in refs/main is returned without any request.
  /// Every failure is a HubError; what was written before it stays. The connections
  /// are set up at the first request, so a run that finds everything in the cache
  /// never pays for the TLS set-up; its failure is the TLS set-up failure.
  [[nodiscard]] std::variant<std::filesystem::path, HubError> fetch_file(const std::string& repository,
                                                                         const std::string& file_name);

 private:
  struct Metadata;
  [[nodiscard]] std::optional<HubError> set_up_connections();
  [[nodiscard]] net::HeaderFields headers_for(const std::string& url, std::string range) const;
  [[nodiscard]] std::variant<Metadata, HubError> probe_metadata(const std::string& url);
  [[nodiscard]] std::variant<uint64_t, HubError> content_size(const hub_http::ProbeReply& probed);
  [[nodiscard]] std::optional<HubError> download(const std::string& url, const std::string& file_name,
                                                 const Metadata& metadata, const CacheFolder& repository,
                                                 progress::ProgressDisplay& progress);

  HubClientSettings settings_;
  bool connected_ = false;
};

/// Reads the home folder and the token file; uses `cache_root` when given (an
/// existing folder, never made), otherwise <home>/.cache/huggingface/hub (made when
/// needed). Fails only when no home folder can be found. Writes nothing and makes
/// no request.
[[nodiscard]] std::variant<HubClient, HubError> create_hub_client(std::optional<std::filesystem::path> cache_root,
                                                                  DownloadProgress progress);

}  // namespace rr::model
