#pragma once
// The download progress line, drawn in place on standard error when it is a
// terminal:
// "{msg} [{elapsed_precise}] [{wide_bar}] {bytes}/{total_bytes} {bytes_per_sec_smoothed} ({eta})"

#include <cstdint>
#include <memory>
#include <string>

namespace rr::model {

class ProgressDisplay {
 public:
  /// A display that draws only when `visible` (standard error is a terminal).
  explicit ProgressDisplay(bool visible);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// Sets the length in bytes and the message, and starts a new rate sample list.
  void set_length_and_message(uint64_t length, std::string message);
  /// Moves the position on by `bytes`.
  void advance(uint64_t bytes);
  /// Draws the last state, which stays on screen.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// True when standard error is a terminal.
[[nodiscard]] bool standard_error_is_terminal();

}  // namespace rr::model
