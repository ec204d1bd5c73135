#pragma once
// Where a job prints its report as it goes.

#include <functional>
#include <string_view>

namespace rr::base {

/// Takes the report lines that a job prints as it goes, whole lines at a time. The
/// run sequence gives standard output, where a failed write ends the process.
using LineSink = std::function<void(std::string_view lines)>;

}  // namespace rr::base
