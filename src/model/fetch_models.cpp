#include "model/fetch_models.h"

#include <filesystem>
#include <utility>

#include "model/hub_client.h"
#include "model/shard_names.h"

namespace rr {
namespace {

using base::JobError;
using base::LineSink;
using model::HubError;

struct ModelEntry {
  std::string repository;
  std::string file_name;
};

// The cache folder given by the user, when it names an existing folder
// (followed through links); otherwise the client's default.
std::optional<std::filesystem::path> usable_cache_root(const std::optional<std::string>& model_cache) {
  std::error_code error;
  if (model_cache && std::filesystem::is_directory(*model_cache, error)) return std::filesystem::path(*model_cache);
  return std::nullopt;
}

JobError entry_failure(const ModelEntry& entry, const std::string& detail) {
  return {"Error loading model '" + entry.file_name + "' from repository '" + entry.repository + "': " + detail + "\n"};
}

// Fetches `file_name` with `client`; returns the failure, if any. The client sets up
// its connections at its first request, so a failure to set them up is reported as a
// failure to create the client.
std::optional<JobError> fetch_file(model::HubClient& client, const ModelEntry& entry, const std::string& file_name) {
  auto fetched = client.fetch_file(entry.repository, file_name);
  auto* error = std::get_if<HubError>(&fetched);
  if (error == nullptr) return std::nullopt;
  if (error->kind == model::HubErrorKind::tls_setup)
    return entry_failure(entry, "Unable to create HuggingFace Api " + model::hub_error_text(*error));
  return entry_failure(entry, "Unable to download model " + model::hub_error_text(*error));
}

std::optional<JobError> fetch_entry(const ModelEntry& entry, const std::optional<std::string>& model_cache,
                                    const LineSink& print) {
  auto created = model::create_hub_client(usable_cache_root(model_cache), true);
  if (auto* error = std::get_if<HubError>(&created))
    return entry_failure(entry, "Unable to create HuggingFace Api " + model::hub_error_text(*error));
  model::HubClient& client = std::get<model::HubClient>(created);

  auto shards = model::shard_file_names(entry.file_name);
  if (std::holds_alternative<model::ShardCountTooLarge>(shards))
    return entry_failure(entry, "The shard count of the split model does not fit in 32 bits");
  const model::ShardFileNames& names = std::get<model::ShardFileNames>(shards);
  if (names.size() < 2) {
    if (auto failure = fetch_file(client, entry, entry.file_name)) return failure;
  } else {
    for (uint32_t position = 0; position < names.size(); ++position)
      if (auto failure = fetch_file(client, entry, names[position])) return failure;
  }
  print("Successfully loaded model '" + entry.file_name + "' from repository '" + entry.repository + "'.\n");
  return std::nullopt;
}

}  // namespace

std::optional<JobError> fetch_models(std::string hf_repo, std::string hf_model_name,
                                     std::optional<std::string> model_cache, const LineSink& print) {
  const ModelEntry entries[] = {
      {std::move(hf_repo), std::move(hf_model_name)},
      {"nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf"},
  };
  for (const ModelEntry& entry : entries)
    if (auto failure = fetch_entry(entry, model_cache, print)) return failure;
  return std::nullopt;
}

}  // namespace rr
