#pragma once
// The text of one progress line, built from a state alone (no clock, no terminal):
// "{msg} [{elapsed_precise}] [{wide_bar}] {bytes}/{total_bytes} {bytes_per_sec_smoothed} ({eta})"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rr::progress {

/// Everything a progress line shows.
struct ProgressSnapshot {
  std::string_view message;
  std::chrono::nanoseconds elapsed{0};
  uint64_t position = 0;
  uint64_t length = 0;
  std::optional<uint64_t> bytes_per_second;  // none while the rate is unknown
};

/// The line for `snapshot`, exactly `columns` characters wide: the bar takes the
/// columns the other fields leave. When they alone need more than `columns`, the
/// bar is empty and the line is cut after `columns` characters. A position past the
/// length is shown as the length.
[[nodiscard]] std::string render_progress_line(const ProgressSnapshot& snapshot, size_t columns);

/// The message itself when at most 30 bytes long, else ".." and its last 30 bytes;
/// a cut inside a UTF-8 character moves on to the next character.
[[nodiscard]] std::string shorten_message(std::string_view message);

/// "HH:MM:SS" of whole seconds, with "<days>d " in front from one day on.
[[nodiscard]] std::string format_elapsed(std::chrono::nanoseconds elapsed);

/// "<n> B" below 1024, else two decimals (rounded half up) in the largest binary
/// unit that the value reaches: "1.50 KiB", "1.00 MiB" (also for 1048575).
[[nodiscard]] std::string format_bytes(uint64_t bytes);

/// The remaining time `remaining_bytes` / `bytes_per_second` in one unit, rounded
/// half up: "40s", "2m", "1h", "3d", "2w", "1y". The unit is the largest one that
/// the time reaches, and the next larger one when rounding reaches that. "0s" when
/// no rate is known or the rate is zero.
[[nodiscard]] std::string format_eta(uint64_t remaining_bytes, std::optional<uint64_t> bytes_per_second);

}  // namespace rr::progress
