#pragma once
// The model job: the named model, every shard of it, then the embedding model.

#include <optional>
#include <string>

namespace rr {

/// Makes sure the model `hf_model_name` of repository `hf_repo`, and after it the
/// embedding model, are in the model cache (`model_cache` when it names a directory).
/// Ends the process with status 0 when both are in place, or with one message and
/// status 1 at the first failure.
[[noreturn]] void fetch_models(std::string hf_repo, std::string hf_model_name, std::optional<std::string> model_cache);

}  // namespace rr
