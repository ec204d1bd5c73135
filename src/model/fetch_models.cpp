/*
 * Downloads two models in turn, the one the caller names and then a fixed embedding model, and
 * turns the first failure into a one-line job error. Each model gets a newly made client, its file
 * name is expanded to shard names, and those are fetched one after another; the success line is
 * printed only once the last of them is in place. The loop is written against ModelClients, so it
 * runs the same with the real Hub clients, which the outer overload creates, or with a test's
 * fake. A client must be made before a fetch, as fetches use the one made last.
 */
#include "model/fetch_models.h"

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
  // The error_code overload keeps is_directory from throwing: a path that cannot be examined, like
  // a missing or empty one, just counts as no folder.
  std::error_code error;
  if (model_cache && std::filesystem::is_directory(*model_cache, error)) return std::filesystem::path(*model_cache);
  return std::nullopt;
}

// Names the entry's file as the caller gave it; a shard that failed shows up only if `detail`
// mentions it.
JobError entry_failure(const ModelEntry& entry, const std::string& detail) {
  return {"Error loading model '" + entry.file_name + "' from repository '" + entry.repository + "': " + detail + "\n"};
}

// Fetches `file_name` with the client made last; returns the failure, if any. The
// client sets up its connections at its first request, so a failure to set them up
// is reported as a failure to create the client.
std::optional<JobError> fetch_file(ModelClients& clients, const ModelEntry& entry, const std::string& file_name) {
  auto fetched = clients.fetch_file(entry.repository, file_name);
  auto* error = std::get_if<HubError>(&fetched);
  if (error == nullptr) return std::nullopt;
  if (error->kind == HubErrorKind::tls_setup)
    return entry_failure(entry, "Unable to create HuggingFace Api " + hub_error_text(*error));
  return entry_failure(entry, "Unable to download model " + hub_error_text(*error));
}

std::optional<JobError> fetch_entry(ModelClients& clients, const ModelEntry& entry,
                                    const std::optional<std::string>& model_cache, const LineSink& print) {
  if (auto error = clients.make_client(usable_cache_root(model_cache)))
    return entry_failure(entry, "Unable to create HuggingFace Api " + hub_error_text(*error));

  // Worked out before the first fetch, so a count that is too large ends the job with a client
  // made but no file requested.
  auto shards = shard_file_names(entry.file_name);
  if (std::holds_alternative<ShardCountTooLarge>(shards))
    return entry_failure(entry, "The shard count of the split model does not fit in 32 bits");
  const ShardFileNames& names = std::get<ShardFileNames>(shards);
  // Fewer than 2 names means a single file, fetched under the name as given: model-1-of-1.gguf is
  // not changed to its padded form.
  if (names.size() < 2) {
    if (auto failure = fetch_file(clients, entry, entry.file_name)) return failure;
  } else {
    for (uint32_t position = 0; position < names.size(); ++position)
      if (auto failure = fetch_file(clients, entry, names[position])) return failure;
  }
  print("Successfully loaded model '" + entry.file_name + "' from repository '" + entry.repository + "'.\n");
  return std::nullopt;
}

// The clients of a real run, each with the progress display.
class HubClients final : public ModelClients {
 public:
  std::optional<HubError> make_client(std::optional<std::filesystem::path> cache_root) override {
    // Dropped first, so that a failed creation leaves no client rather than the previous model's.
    client_.reset();
    auto created = create_hub_client(std::move(cache_root), DownloadProgress::shown);
    if (auto* error = std::get_if<HubError>(&created)) return std::move(*error);
    client_.emplace(std::move(std::get<HubClient>(created)));
    return std::nullopt;
  }

  std::variant<std::filesystem::path, HubError> fetch_file(const std::string& repository,
                                                           const std::string& file_name) override {
    // Needs a make_client that succeeded before it, since client_ is empty otherwise; fetch_entry
    // returns early when the creation fails.
    return client_->fetch_file(repository, file_name);
  }

 private:
  std::optional<HubClient> client_;
};

}  // namespace

std::optional<JobError> fetch_models(ModelClients& clients, std::string hf_repo, std::string hf_model_name,
                                     std::optional<std::string> model_cache, const LineSink& print) {
  // The array order is the job order, and equal entries are not merged: naming the embedding model
  // runs the same steps twice.
  const ModelEntry entries[] = {
      {std::move(hf_repo), std::move(hf_model_name)},
      {"nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf"},
  };
  for (const ModelEntry& entry : entries)
    if (auto failure = fetch_entry(clients, entry, model_cache, print)) return failure;
  return std::nullopt;
}

}  // namespace model

std::optional<base::JobError> fetch_models(std::string hf_repo, std::string hf_model_name,
                                           std::optional<std::string> model_cache, const base::LineSink& print) {
  model::HubClients clients;
  return model::fetch_models(clients, std::move(hf_repo), std::move(hf_model_name), std::move(model_cache), print);
}

}  // namespace rr
