#include "model/fetch_models.h"

#include "main/output.h"

namespace rr {

void fetch_models(std::string, std::string, std::optional<std::string>) {
  out::internal_failure("the model job is not available yet");
}

}  // namespace rr
