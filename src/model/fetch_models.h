#pragma once
// The model job: the named model, every shard of it, then the embedding model.

#include <optional>
#include <string>

#include "base/job_error.h"
#include "base/line_sink.h"

namespace rr {

/// Makes sure the model `hf_model_name` of repository `hf_repo`, and after it the
/// embedding model, are in the model cache (`model_cache` when it names a folder),
/// printing one success line per model through `print`. Returns nothing when both are
/// in place, or the first failure (one message line, status 1).
[[nodiscard]] std::optional<base::JobError> fetch_models(std::string hf_repo, std::string hf_model_name,
                                                     std::optional<std::string> model_cache, const base::LineSink& print);

}  // namespace rr
