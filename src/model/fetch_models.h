#pragma once
// The model job: the named model, every shard of it, then the embedding model.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/job_error.h"
#include "base/line_sink.h"
#include "model/hub_error.h"

namespace rr {

/// Makes sure the model `hf_model_name` of repository `hf_repo`, and after it the
/// embedding model, are in the model cache (`model_cache` when it names a folder),
/// printing one success line per model through `print`. Returns nothing when both are
/// in place, or the first failure (one message line, status 1).
[[nodiscard]] std::optional<base::JobError> fetch_models(std::string hf_repo, std::string hf_model_name,
                                                         std::optional<std::string> model_cache,
                                                         const base::LineSink& print);

namespace model {

/// The Hub file clients of the model job: a new one for each model. An interface so
/// that the job can be tested without a Hub; filled by fetch_models.cpp's
/// HubClients, over create_hub_client and HubClient::fetch_file.
class ModelClients {
 public:
  virtual ~ModelClients() = default;
  /// Makes a new client for `cache_root` (none: the client's default root), which
  /// the fetches that follow use; fails as create_hub_client does.
  [[nodiscard]] virtual std::optional<HubError> make_client(std::optional<std::filesystem::path> cache_root) = 0;
  /// With the client made last: makes sure `file_name` of `repository` is in the
  /// cache and returns its local path, or the failure.
  [[nodiscard]] virtual std::variant<std::filesystem::path, HubError> fetch_file(const std::string& repository,
                                                                                 const std::string& file_name) = 0;
};

/// The model job as above, with a new client of `clients` for each model.
[[nodiscard]] std::optional<base::JobError> fetch_models(ModelClients& clients, std::string hf_repo,
                                                         std::string hf_model_name,
                                                         std::optional<std::string> model_cache,
                                                         const base::LineSink& print);

}  // namespace model
}  // namespace rr
