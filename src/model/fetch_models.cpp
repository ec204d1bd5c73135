#include "model/fetch_models.h"

#include <memory>
#include <system_error>
#include <utility>

#include "model/hub_client.h"
#include "model/shard_names.h"

namespace rr {
namespace model {
namespace {

using base::JobError;
using base::LineSink;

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

// Fetches `file_name` with `fetch`; returns the failure, if any. The client sets up
// its connections at its first request, so a failure to set them up is reported as a
// failure to create the client.
std::optional<JobError> fetch_file(const FetchFile& fetch, const ModelEntry& entry, const std::string& file_name) {
  auto fetched = fetch(entry.repository, file_name);
  auto* error = std::get_if<HubError>(&fetched);
  if (error == nullptr) return std::nullopt;
  if (error->kind == HubErrorKind::tls_setup)
    return entry_failure(entry, "Unable to create HuggingFace Api " + hub_error_text(*error));
  return entry_failure(entry, "Unable to download model " + hub_error_text(*error));
}

std::optional<JobError> fetch_entry(const MakeClient& make_client, const ModelEntry& entry,
                                    const std::optional<std::string>& model_cache, const LineSink& print) {
  auto created = make_client(usable_cache_root(model_cache));
  if (auto* error = std::get_if<HubError>(&created))
    return entry_failure(entry, "Unable to create HuggingFace Api " + hub_error_text(*error));
  const FetchFile& fetch = std::get<FetchFile>(created);

  auto shards = shard_file_names(entry.file_name);
  if (std::holds_alternative<ShardCountTooLarge>(shards))
    return entry_failure(entry, "The shard count of the split model does not fit in 32 bits");
  const ShardFileNames& names = std::get<ShardFileNames>(shards);
  if (names.size() < 2) {
    if (auto failure = fetch_file(fetch, entry, entry.file_name)) return failure;
  } else {
    for (uint32_t position = 0; position < names.size(); ++position)
      if (auto failure = fetch_file(fetch, entry, names[position])) return failure;
  }
  print("Successfully loaded model '" + entry.file_name + "' from repository '" + entry.repository + "'.\n");
  return std::nullopt;
}

}  // namespace

std::optional<JobError> fetch_models(const MakeClient& make_client, std::string hf_repo, std::string hf_model_name,
                                     std::optional<std::string> model_cache, const LineSink& print) {
  const ModelEntry entries[] = {
      {std::move(hf_repo), std::move(hf_model_name)},
      {"nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf"},
  };
  for (const ModelEntry& entry : entries)
    if (auto failure = fetch_entry(make_client, entry, model_cache, print)) return failure;
  return std::nullopt;
}

}  // namespace model

std::optional<base::JobError> fetch_models(std::string hf_repo, std::string hf_model_name,
                                           std::optional<std::string> model_cache, const base::LineSink& print) {
  const model::MakeClient make_hub_client =
      [](std::optional<std::filesystem::path> cache_root) -> std::variant<model::FetchFile, model::HubError> {
    auto created = model::create_hub_client(std::move(cache_root), model::DownloadProgress::shown);
    if (auto* error = std::get_if<model::HubError>(&created)) return std::move(*error);
    // std::function holds only what can be copied, and a client cannot: the copies share it.
    auto client = std::make_shared<model::HubClient>(std::move(std::get<model::HubClient>(created)));
    return model::FetchFile([client](const std::string& repository, const std::string& file_name) {
      return client->fetch_file(repository, file_name);
    });
  };
  return model::fetch_models(make_hub_client, std::move(hf_repo), std::move(hf_model_name), std::move(model_cache),
                             print);
}

}  // namespace rr
