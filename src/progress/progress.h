#pragma once
// The download progress line, drawn in place on standard error when it is a
// terminal:
// "{msg} [{elapsed_precise}] [{wide_bar}] {bytes}/{total_bytes} {bytes_per_sec_smoothed} ({eta})"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rr::progress {

/// Where a progress display draws: its clock, the width of its terminal in columns
/// and the writer of its output. Tests put their own in place.
struct ProgressTerminal {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<size_t()> columns;
  std::function<void(std::string_view)> write;
};

/// Standard error: the steady clock, the terminal's width (80 when it cannot be
/// learnt) and unbuffered writes to descriptor 2, whose failures are ignored.
[[nodiscard]] ProgressTerminal standard_error_terminal();

class ProgressDisplay {
 public:
  /// A display that draws only when `visible` (standard error is a terminal).
  explicit ProgressDisplay(bool visible);
  ProgressDisplay(bool visible, ProgressTerminal terminal);
  /// Ends a line left on screen by a display that was not finished, so that later
  /// output starts on a line of its own.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// Sets the length in bytes and the message, and starts a new rate sample list.
  void set_length_and_message(uint64_t length, std::string message);
  void advance(uint64_t bytes);
  /// Draws the last state, which stays on screen.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

[[nodiscard]] bool standard_error_is_terminal();

/// The width in columns of the terminal on `fd`, or 80 when it cannot be learnt.
[[nodiscard]] size_t terminal_columns(int fd);

}  // namespace rr::progress
