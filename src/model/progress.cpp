/*
 * Accepts the progress calls without drawing, and asks isatty() about standard error.
 */
#include "model/progress.h"

#include <unistd.h>

namespace rr::model {

struct ProgressDisplay::State {};

ProgressDisplay::ProgressDisplay(bool) : state_(std::make_unique<State>()) {}
// Defaulted here because deleting State needs its complete type.
ProgressDisplay::~ProgressDisplay() = default;
void ProgressDisplay::set_length_and_message(uint64_t, std::string) {}
void ProgressDisplay::advance(uint64_t) {}
void ProgressDisplay::finish() {}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace rr::model
