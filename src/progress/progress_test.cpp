/*
 * Checks when a progress display redraws, what state it draws and how it ends its line. Most tests
 * drive ProgressDisplay through a fake terminal: they set the time, change the position, then
 * compare the collected output with lines built by the real renderer. The remaining tests use real
 * descriptors, a pseudo-terminal or a temporary file, and two of them run the display in a forked
 * child whose standard error is that descriptor. There the real clock runs, so the checks leave
 * out digits that depend on timing.
 */
#include "progress/progress.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "progress/progress_line.h"

namespace rr::progress {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A terminal whose time, width and output the test controls.
struct FakeTerminal {
  // Starts at the clock's epoch, so for a display made before the first at(), the argument of at()
  // is also its elapsed time.
  Clock::time_point now{};
  size_t columns = 60;
  std::string output;

  // The callbacks hold `this`, so the fake must outlive the display, whose destructor may still
  // write. The tests declare the fake first for that reason.
  ProgressTerminal terminal() {
    return {.now = [this] { return now; },
            .columns = [this] { return columns; },
            .write = [this](std::string_view bytes) { output += bytes; }};
  }
  void at(int64_t ms) { now = Clock::time_point(milliseconds(ms)); }
};

// Expected text comes from render_progress_line itself, so a comparison with it checks which state
// was drawn, not the layout of the line.
std::string redraw(std::string_view message, int64_t elapsed_ms, uint64_t position, uint64_t length,
                   std::optional<uint64_t> rate, size_t columns) {
  return std::string("\r").append(
      render_progress_line({message, milliseconds(elapsed_ms), position, length, rate}, columns));
}

// Counts carriage returns, since each redraw starts with exactly one.
size_t redraw_count(const std::string& output) {
  return static_cast<size_t>(std::count(output.begin(), output.end(), '\r'));
}

// Needs at least one redraw in `output`: without a '\r', rfind gives npos and substr throws.
std::string last_redraw(const std::string& output) { return output.substr(output.rfind('\r')); }

TEST(ProgressDisplay, DrawsEachStateWithElapsedTimeAndRate) {
  FakeTerminal fake;
  std::string expected;
  {
    ProgressDisplay display(true, fake.terminal());
    display.set_length_and_message(1000, "model.gguf");
    expected += redraw("model.gguf", 0, 0, 1000, std::nullopt, 60);
    fake.at(100);
    display.advance(100);
    expected += redraw("model.gguf", 100, 100, 1000, std::nullopt, 60);
    fake.at(600);
    // The oldest sample is (100 ms, 100), so the rate is (500 - 100) * 1000 / 500 = 800. Setting
    // the length takes no sample, or the draw at 100 ms would already show a rate.
    display.advance(400);
    expected += redraw("model.gguf", 600, 500, 1000, 800, 60);
    fake.at(1100);
    display.advance(500);
    expected += redraw("model.gguf", 1100, 1000, 1000, 900, 60);
    fake.at(2000);
    // Elapsed time moves on to two seconds but the rate stays at 900: finishing draws the state
    // without recording another sample.
    display.finish();
  }
  // Spelled out in full, unlike the other states, to pin the layout as well: the text before the
  // newline fills exactly 60 columns.
  EXPECT_EQ(fake.output, expected + "\rmodel.gguf [00:00:02] [█████████] 1000 B/1000 B 900 B/s (0s)\n");
}

TEST(ProgressDisplay, StartsANewSampleListWithNewLengthAndMessage) {
  FakeTerminal fake;
  ProgressDisplay display(true, fake.terminal());
  display.set_length_and_message(1000, "a");
  display.advance(100);
  fake.at(100);
  display.advance(100);
  EXPECT_EQ(last_redraw(fake.output), redraw("a", 100, 200, 1000, 1000, 60));
  fake.at(200);
  // Position and elapsed time carry on; only the samples go. If they stayed, the draw at 300 ms
  // would show (300 - 100) * 1000 / 300 = 666 B/s instead of no rate.
  display.set_length_and_message(2000, "b");
  EXPECT_EQ(last_redraw(fake.output), redraw("b", 200, 200, 2000, std::nullopt, 60));
  fake.at(300);
  display.advance(100);
  EXPECT_EQ(last_redraw(fake.output), redraw("b", 300, 300, 2000, std::nullopt, 60));
  fake.at(400);
  display.advance(100);
  EXPECT_EQ(last_redraw(fake.output), redraw("b", 400, 400, 2000, 1000, 60));
}

TEST(ProgressDisplay, RedrawsInBurstsOf20ThenEvery50Milliseconds) {
  FakeTerminal fake;
  ProgressDisplay display(true, fake.terminal());
  display.set_length_and_message(1000, "model.gguf");
  // The first draw above took one of the 20 tokens, so 19 of these advances are drawn and the rest
  // only move the position.
  for (int i = 0; i < 100; ++i) display.advance(1);
  EXPECT_EQ(redraw_count(fake.output), 20u);
  fake.at(49);
  display.advance(1);  // samples (0 ms, 1) and (49 ms, 101): 2040 B/s
  EXPECT_EQ(redraw_count(fake.output), 20u);
  fake.at(50);
  display.advance(1);
  // The one token refilled at 50 ms went to the advance before, so position 103 stays undrawn
  // until finish().
  display.advance(1);
  EXPECT_EQ(redraw_count(fake.output), 21u);
  EXPECT_EQ(last_redraw(fake.output), redraw("model.gguf", 50, 102, 1000, 2040, 60));
  display.finish();  // the last state is drawn whatever the throttle says
  EXPECT_EQ(redraw_count(fake.output), 22u);
  EXPECT_EQ(last_redraw(fake.output), redraw("model.gguf", 50, 103, 1000, 2040, 60) + "\n");
}

TEST(ProgressDisplay, FollowsTheTerminalWidth) {
  FakeTerminal fake;
  fake.columns = 40;
  ProgressDisplay display(true, fake.terminal());
  display.set_length_and_message(100, "x");
  EXPECT_EQ(fake.output, redraw("x", 0, 0, 100, std::nullopt, 40));
  fake.columns = 70;
  // The width is asked for again at each redraw, so a resized terminal takes effect without a new
  // display.
  display.advance(50);
  EXPECT_EQ(last_redraw(fake.output), redraw("x", 0, 50, 100, std::nullopt, 70));
}

TEST(ProgressDisplay, WritesNothingWhenNotVisible) {
  FakeTerminal fake;
  {
    ProgressDisplay display(false, fake.terminal());
    display.set_length_and_message(1000, "model.gguf");
    display.advance(500);
    display.finish();
  }
  {
    // Covers the destructor too, which must not end a line that was never drawn.
    ProgressDisplay unfinished(false, fake.terminal());
    unfinished.set_length_and_message(1000, "model.gguf");
  }
  EXPECT_EQ(fake.output, "");
}

TEST(ProgressDisplay, DrawsNothingAfterFinish) {
  FakeTerminal fake;
  {
    ProgressDisplay display(true, fake.terminal());
    display.set_length_and_message(10, "f");
    display.finish();
    fake.at(1000);
    display.advance(10);
    display.finish();
  }
  // Two equal redraws, from setting the length and from the first finish(). The later advance and
  // second finish() add nothing, not even another newline.
  EXPECT_EQ(fake.output, redraw("f", 0, 0, 10, std::nullopt, 60) + redraw("f", 0, 0, 10, std::nullopt, 60) + "\n");
}

TEST(ProgressDisplay, EndsTheLineOfAnUnfinishedDisplay) {
  FakeTerminal fake;
  {
    ProgressDisplay display(true, fake.terminal());
    display.set_length_and_message(10, "f");
    fake.at(10);
    display.advance(5);
  }
  EXPECT_EQ(last_redraw(fake.output), redraw("f", 10, 5, 10, std::nullopt, 60) + "\n");
  fake.output.clear();
  {
    ProgressDisplay never_drawn(true, fake.terminal());  // ends without a redraw
  }
  EXPECT_EQ(fake.output, "");
}

// Runs a short download's display in a child process whose standard error is `fd`.
pid_t draw_download_with_standard_error(int fd) {
  const pid_t pid = ::fork();
  // Returns in the parent; the child goes on below and leaves through _exit, so it neither runs
  // the remaining tests nor flushes stdio buffers copied from the parent.
  if (pid != 0) return pid;
  if (::dup2(fd, STDERR_FILENO) < 0) ::_exit(2);
  {
    // The inner scope matters: _exit runs no destructors, so the display has to end before it.
    ProgressDisplay display(standard_error_is_terminal());
    display.set_length_and_message(1000, "model.gguf");
    for (int i = 0; i < 10; ++i) display.advance(100);
    display.finish();
  }
  ::_exit(0);
}

bool exited_cleanly(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything readable from `fd` until its other side is closed, waiting at most ten seconds.
std::string read_until_closed(int fd) {
  std::string bytes;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    // Waits in slices of 100 ms so that the deadline is looked at even when nothing arrives. At
    // the deadline, the bytes read so far are returned.
    const int polled = ::poll(&ready, 1, 100);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a pseudo-terminal reports EIO once its other side is closed
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

size_t columns_of(std::string_view text) {
  // Counts the bytes that don't continue a UTF-8 character: "█" is three bytes but counts once.
  // This equals columns as long as each character is one column wide.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(ProgressDisplayOnStandardError, DrawsInPlaceOnATerminal) {
  int controller = -1, terminal = -1;
  winsize size{.ws_row = 24, .ws_col = 72, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, &size), 0) << std::strerror(errno);
  EXPECT_EQ(terminal_columns(terminal), 72u);
  const pid_t child = draw_download_with_standard_error(terminal);
  ::close(terminal);
  // The parent's copy of the terminal side has to be closed first, or the end would never be seen.
  // Reading comes before waiting for the child, so a child blocked on a full terminal buffer can
  // go on.
  std::string drawn = read_until_closed(controller);
  ::close(controller);
  ASSERT_TRUE(exited_cleanly(child));

  // The terminal turns the final "\n" into "\r\n".
  ASSERT_TRUE(drawn.ends_with("\r\n")) << drawn;
  drawn.resize(drawn.size() - 2);
  ASSERT_TRUE(drawn.starts_with("\r")) << drawn;
  std::vector<std::string> lines;
  // Splits at each '\r', skipping the leading one. "\rab\rc" gives "ab" from 1 to 3, then "c" from
  // 4 to the end, where min turns npos into the size.
  for (size_t start = 1, end; start <= drawn.size(); start = end + 1) {
    end = std::min(drawn.find('\r', start), drawn.size());
    lines.push_back(drawn.substr(start, end - start));
  }
  // The first state, one per advance (all within the burst), and the last state.
  ASSERT_EQ(lines.size(), 12u) << drawn;
  for (const auto& line : lines) EXPECT_EQ(columns_of(line), 72u) << line;
  // The last digit of the seconds is left open, because the child runs on the real clock.
  EXPECT_TRUE(lines.front().starts_with("model.gguf [00:00:0")) << lines.front();
  EXPECT_NE(lines.front().find("] 0 B/1000 B - (0s)"), std::string::npos) << lines.front();
  EXPECT_TRUE(lines.back().starts_with("model.gguf [00:00:0")) << lines.back();
  EXPECT_NE(lines.back().find("] 1000 B/1000 B "), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().find("░"), std::string::npos) << lines.back();
}

TEST(ProgressDisplayOnStandardError, WritesNothingToAFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file);
  EXPECT_EQ(terminal_columns(fd), 80u);
  // The child sees that its standard error is no terminal and makes an invisible display, so the
  // file must stay empty.
  ASSERT_TRUE(exited_cleanly(draw_download_with_standard_error(fd)));
  struct stat status = {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  EXPECT_EQ(status.st_size, 0);
  std::fclose(file);
}

TEST(TerminalColumns, FallsBackTo80WhenTheTerminalHasNoWidth) {
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  // An all-zero size set explicitly: the ioctl succeeds but reports no columns, a different path
  // from a descriptor that is no terminal.
  winsize size{};
  ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(terminal_columns(terminal), 80u);
  ::close(terminal);
  ::close(controller);
}

}  // namespace
}  // namespace rr::progress
