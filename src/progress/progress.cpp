/*
 * Keeps the state of one download and redraws its line as bytes arrive. advance adds to the
 * position, records a rate sample and asks the throttle whether a redraw is due; draw then renders
 * a snapshot and writes it in one call. finish draws once more with a line feed and sets
 * `finished`, after which nothing is drawn. The clock, width and output all come through
 * ProgressTerminal.
 */
#include "progress/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "base/posix_io.h"
#include "progress/progress_line.h"
#include "progress/rate_samples.h"
#include "progress/redraw_throttle.h"

namespace rr::progress {
namespace {

constexpr size_t kFallbackColumns = 80;

}  // namespace

struct ProgressDisplay::State {
  // Members are initialised in the order they are declared: `terminal` must stay ahead of
  // `created`, which calls its clock, and `created` ahead of `throttle`.
  State(bool visible_, ProgressTerminal terminal_)
      : terminal(std::move(terminal_)), visible(visible_), created(terminal.now()), throttle(created) {}

  // Every line is exactly as wide as the terminal, so "\r" and the new line cover
  // the old one completely; no clearing is needed, and a full-width line followed
  // by an erase sequence would lose its last character on some terminals.
  void draw(std::chrono::steady_clock::time_point now, std::string_view line_end) {
    const ProgressSnapshot snapshot{.message = message,
                                    .elapsed = now - created,
                                    .position = position,
                                    .length = length,
                                    .bytes_per_second = samples.bytes_per_second()};
    std::string text = "\r";
    text += render_progress_line(snapshot, terminal.columns());
    text += line_end;
    terminal.write(text);
    on_screen = true;
  }

  void redraw_if_due(std::chrono::steady_clock::time_point now) {
    // Checked before the throttle, so a hidden or finished display takes no turn from it.
    if (!visible || finished) return;
    if (throttle.try_take(now)) draw(now, "");
  }

  ProgressTerminal terminal;
  bool visible;
  std::chrono::steady_clock::time_point created;
  uint64_t length = 0;
  uint64_t position = 0;
  std::string message;
  RateSamples samples;
  RedrawThrottle throttle;
  bool on_screen = false;
  bool finished = false;
};

ProgressTerminal standard_error_terminal() {
  return {.now = [] { return std::chrono::steady_clock::now(); },
          .columns = [] { return terminal_columns(STDERR_FILENO); },
          .write = [](std::string_view bytes) { (void)base::write_fully(STDERR_FILENO, bytes); }};
}

ProgressDisplay::ProgressDisplay(bool visible) : ProgressDisplay(visible, standard_error_terminal()) {}

ProgressDisplay::ProgressDisplay(bool visible, ProgressTerminal terminal)
    : state_(std::make_unique<State>(visible, std::move(terminal))) {}

ProgressDisplay::~ProgressDisplay() {
  // Still true after finish(), whose own check then prevents a second line.
  if (state_->on_screen) finish();
}

void ProgressDisplay::set_length_and_message(uint64_t length, std::string message) {
  state_->length = length;
  state_->message = std::move(message);
  // The position and the start time are kept; only the rate starts afresh.
  state_->samples.clear();
  state_->redraw_if_due(state_->terminal.now());
}

void ProgressDisplay::advance(uint64_t bytes) {
  // One clock reading serves both the sample and the redraw.
  const auto now = state_->terminal.now();
  state_->position += bytes;
  state_->samples.record(now, state_->position);
  state_->redraw_if_due(now);
}

void ProgressDisplay::finish() {
  if (!state_->visible || state_->finished) return;
  // Bypasses the throttle, so the final state is shown however recent the last redraw was.
  state_->draw(state_->terminal.now(), "\n");
  state_->finished = true;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

size_t terminal_columns(int fd) {
  winsize size{};
  // A terminal may report success with a width of zero, which counts as unknown.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kFallbackColumns;
  return size.ws_col;
}

}  // namespace rr::progress
