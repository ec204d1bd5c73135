#include "model/fetch_models.h"

#include <filesystem>
#include <utility>

#include "main/output.h"
#include "model/hub_client.h"
#include "model/shard_names.h"

namespace rr {
namespace {

using model::HubError;

struct ModelEntry {
  std::string repository;
  std::string file_name;
};

// The cache directory given by the user, when it names an existing directory
// (followed through links); otherwise the client's default.
std::optional<std::filesystem::path> usable_cache_root(const std::optional<std::string>& model_cache) {
  std::error_code error;
  if (model_cache && std::filesystem::is_directory(*model_cache, error)) return std::filesystem::path(*model_cache);
  return std::nullopt;
}

[[noreturn]] void fail_entry(const ModelEntry& entry, const std::string& detail) {
  out::fail("Error loading model '" + entry.file_name + "' from repository '" + entry.repository + "': " + detail + "\n");
}

// Fetches `file_name` with `client`; ends the process at a failure. The client sets
// up its connections at its first request, so a failure to set them up is reported
// as a failure to create the client.
void fetch_or_fail(model::HubClient& client, const ModelEntry& entry, const std::string& file_name) {
  auto fetched = client.fetch_file(entry.repository, file_name);
  auto* error = std::get_if<HubError>(&fetched);
  if (error == nullptr) return;
  if (error->kind == model::HubErrorKind::tls_setup)
    fail_entry(entry, "Unable to create HuggingFace Api " + model::hub_error_text(*error));
  fail_entry(entry, "Unable to download model " + model::hub_error_text(*error));
}

void fetch_entry(const ModelEntry& entry, const std::optional<std::string>& model_cache) {
  auto created = model::create_hub_client(usable_cache_root(model_cache), true);
  if (auto* error = std::get_if<HubError>(&created))
    fail_entry(entry, "Unable to create HuggingFace Api " + model::hub_error_text(*error));
  model::HubClient& client = std::get<model::HubClient>(created);

  auto shards = model::shard_file_names(entry.file_name);
  if (std::holds_alternative<model::ShardCountTooLarge>(shards))
    fail_entry(entry, "The shard count of the split model does not fit in 32 bits");
  const model::ShardFileNames& names = std::get<model::ShardFileNames>(shards);
  if (names.size() < 2) {
    fetch_or_fail(client, entry, entry.file_name);
  } else {
    for (uint32_t position = 0; position < names.size(); ++position) fetch_or_fail(client, entry, names[position]);
  }
  out::report("Successfully loaded model '" + entry.file_name + "' from repository '" + entry.repository + "'.\n");
}

}  // namespace

void fetch_models(std::string hf_repo, std::string hf_model_name, std::optional<std::string> model_cache) {
  const ModelEntry entries[] = {
      {std::move(hf_repo), std::move(hf_model_name)},
      {"nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf"},
  };
  for (const ModelEntry& entry : entries) fetch_entry(entry, model_cache);
  out::exit_with(0);
}

}  // namespace rr
