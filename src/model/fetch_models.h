#pragma once
// The model job: the named model, every shard of it, then the embedding model.

#include <filesystem>
#include <functional>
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

/// What the model job needs of a Hub file client: makes sure `file_name` of
/// `repository` is in the cache and returns its local path, or the failure.
using FetchFile = std::function<std::variant<std::filesystem::path, HubError>(const std::string& repository,
                                                                              const std::string& file_name)>;

/// Makes a new client for `cache_root` (none: the client's default root), or fails.
using MakeClient = std::function<std::variant<FetchFile, HubError>(std::optional<std::filesystem::path> cache_root)>;

/// The model job as above, with a new client from `make_client` for each model.
[[nodiscard]] std::optional<base::JobError> fetch_models(const MakeClient& make_client, std::string hf_repo,
                                                         std::string hf_model_name,
                                                         std::optional<std::string> model_cache,
                                                         const base::LineSink& print);

}  // namespace model
}  // namespace rr
