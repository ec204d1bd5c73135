#pragma once
// The Hugging Face Hub file client: finds a file in the model cache, or probes the
// Hub for its metadata, downloads it into the cache and links it into the
// snapshot tree.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "model/blob_lock.h"
#include "model/hub_error.h"
#include "model/hub_http.h"
#include "model/progress.h"

namespace rr::model {

/// The Hub every client talks to (scheme https, no trailing slash).
[[nodiscard]] std::string_view hub_endpoint();

/// "unknown/None; <client name>/<version>; c++/unknown"
[[nodiscard]] std::string user_agent();

struct HubClientSettings {
  std::filesystem::path cache_root;
  std::optional<std::string> token;
  std::string endpoint;
  bool progress = false;
  LockWait lock_wait = sleep_for;
};

class HubClient {
 public:
  HubClient(HubClientSettings settings, std::unique_ptr<HubHttp> http);

  /// Makes sure `file_name` of `repository` (revision "main") is in the cache and
  /// returns <cache root>/models--<owner>--<name>/snapshots/<commit>/<file name>.
  /// A file linked under the commit in refs/main is returned without any request.
  /// Every failure is a HubError; what was written before it stays.
  [[nodiscard]] std::variant<std::filesystem::path, HubError> fetch_file(const std::string& repository,
                                                                         const std::string& file_name);

 private:
  struct Metadata;
  [[nodiscard]] HeaderFields headers_for(const std::string& url, std::string range) const;
  [[nodiscard]] std::variant<Metadata, HubError> probe_metadata(const std::string& url);
  [[nodiscard]] std::optional<HubError> download(const std::string& url, const std::string& file_name,
                                                 const Metadata& metadata, const std::filesystem::path& repository_folder,
                                                 ProgressDisplay& progress);

  HubClientSettings settings_;
  std::unique_ptr<HubHttp> http_;
};

/// Reads the home directory and the token file and sets up the connections; uses
/// `cache_root` when given, otherwise <home>/.cache/huggingface/hub. Fails with the
/// TLS set-up failure, or when no home directory can be found. Writes nothing.
[[nodiscard]] std::variant<HubClient, HubError> create_hub_client(std::optional<std::filesystem::path> cache_root,
                                                                  bool progress);

}  // namespace rr::model
