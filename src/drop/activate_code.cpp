#include "drop/activate_code.h"

#include "main/output.h"

namespace rr {

void activate_code(std::string, std::string) { out::internal_failure("code activation is not available yet"); }

}  // namespace rr
