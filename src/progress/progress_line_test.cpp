/*
 * Checks the text of the progress line against exact strings, one table per function.
 * render_progress_line() is tested as a whole first, then the pieces seen in it: shortened
 * message, elapsed time, byte counts and remaining time. They round differently: elapsed time is
 * cut to whole seconds, while byte counts and remaining time go to the nearest value. Many rows
 * sit just below or just at a limit where the output changes form.
 */
#include "progress/progress_line.h"

#include <limits>

#include <gtest/gtest.h>

namespace rr::progress {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Both counts are in cells, not bytes: a block character takes three bytes in UTF-8, so the text
// is built by appending strings and not from a repeated char.
std::string bar(size_t done, size_t rest) {
  std::string text;
  for (size_t i = 0; i < done; ++i) text += "█";
  for (size_t i = 0; i < rest; ++i) text += "░";
  return text;
}

TEST(RenderProgressLine, MapsStatesToExactLines) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * kKiB, kGiB = kMiB * kKiB;
  const struct {
    // In the order message, elapsed time, position, length, rate.
    ProgressSnapshot snapshot;
    // The bar gets the columns that the other fields leave. In the first case they take 42 of 80,
    // so 38 cells remain; at 43 columns one cell is left, at 42 none.
    size_t columns;
    // Filled cells are rounded down: 1023 of 1024 bytes over 10 cells is 9.99, shown as 9.
    std::string expected;
  } cases[] = {
      {{"model.gguf", seconds(0), 0, 1000, std::nullopt},
       80,
       "model.gguf [00:00:00] [" + bar(0, 38) + "] 0 B/1000 B - (0s)"},
      {{"a.gguf", milliseconds(61'900), 1023, 1024, 1023},
       60,
       "a.gguf [00:01:01] [" + bar(9, 1) + "] 1023 B/1.00 KiB 1023 B/s (0s)"},
      {{"m", seconds(93'784), 1536, 3 * kMiB, kMiB},
       70,
       "m [1d 02:03:04] [" + bar(0, 18) + "] 1.50 KiB/3.00 MiB 1.00 MiB/s (3s)"},
      {{"abcdefghijklmnopqrstuvwxyz.bin", seconds(3599), 3 * kGiB / 2, 2 * kGiB, 512 * kMiB},
       100,
       "abcdefghijklmnopqrstuvwxyz.bin [00:59:59] [" + bar(15, 5) + "] 1.50 GiB/2.00 GiB 512.00 MiB/s (1s)"},
      // 31 bytes: cut to the last 30. A length of zero shows a full bar.
      {{"xabcdefghijklmnopqrstuvwxyz.bin", seconds(0), 0, 0, std::nullopt},
       80,
       "..abcdefghijklmnopqrstuvwxyz.bin [00:00:00] [" + bar(19, 0) + "] 0 B/0 B - (0s)"},
      // "é" takes two bytes but one column.
      {{"café.gguf", seconds(0), 500, 1000, std::nullopt},
       50,
       "café.gguf [00:00:00] [" + bar(3, 4) + "] 500 B/1000 B - (0s)"},
      // Past the end the bar stays full and the position shows as the length.
      {{"f", seconds(0), 2000, 1000, 100}, 50, "f [00:00:00] [" + bar(8, 0) + "] 1000 B/1000 B 100 B/s (0s)"},
      {{"m.gguf", seconds(0), 5 * kKiB, 1, std::nullopt}, 40, "m.gguf [00:00:00] [" + bar(5, 0) + "] 1 B/1 B - (0s)"},
      // The fields alone fill or overflow the terminal: no bar, the line cut at its width.
      {{"model.gguf", seconds(0), 0, 1000, std::nullopt},
       43,
       "model.gguf [00:00:00] [" + bar(0, 1) + "] 0 B/1000 B - (0s)"},
      {{"model.gguf", seconds(0), 0, 1000, std::nullopt}, 42, "model.gguf [00:00:00] [] 0 B/1000 B - (0s)"},
      {{"model.gguf", seconds(0), 0, 1000, std::nullopt}, 20, "model.gguf [00:00:00"},
      {{"café.gguf", seconds(0), 0, 1000, std::nullopt}, 4, "café"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(render_progress_line(cases[i].snapshot, cases[i].columns), cases[i].expected) << "case " << i;
}

// A cut that lands inside a character moves forward to the next one, so fewer than 30 bytes may be
// kept: with five x, "é" and the tail, the cut at byte 6 hits the second half of "é" and the text
// starts at byte 7. The two dots come on top of the 30 bytes.
TEST(ShortenMessage, KeepsTheLast30BytesAndWholeCharacters) {
  const std::string tail29 = "bcdefghijklmnopqrstuvwxyz.bin";  // 29 bytes
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"a" + tail29, "a" + tail29},                                       // 30 bytes
      {"xa" + tail29, "..a" + tail29},                                    // 31 bytes
      {"x\xc3\xa9" + tail29.substr(1), "..\xc3\xa9" + tail29.substr(1)},  // the cut falls before "é"
      {"xxxxx\xc3\xa9" + tail29, ".." + tail29},                          // inside "é"
      {"\xe2\x82\xac" + tail29.substr(1), ".." + tail29.substr(1)},       // inside "€", after its first byte
      {"\xe2\x82\xac" + tail29, ".." + tail29},                           // inside "€", after its second byte
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shorten_message(cases[i].message), cases[i].expected) << "case " << i;
}

// Time is cut, not rounded: 59,999 ms still shows 59 seconds. The day part appears from 86,400 s
// on.
TEST(FormatElapsed, ShowsWholeSecondsAndDays) {
  const struct {
    std::chrono::nanoseconds elapsed;
    std::string expected;
  } cases[] = {
      {seconds(0), "00:00:00"},           {milliseconds(999), "00:00:00"},
      {milliseconds(59'999), "00:00:59"}, {seconds(60), "00:01:00"},
      {seconds(3600), "01:00:00"},        {seconds(86'399), "23:59:59"},
      {seconds(86'400), "1d 00:00:00"},   {seconds(10 * 86'400 + 1), "10d 00:00:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_elapsed(c.elapsed), c.expected) << c.expected;
}

// The unit depends on the rounded value: 1,048,575 bytes are 1023.999 KiB, which would print as
// 1024.00 KiB, so the next unit is used.
TEST(FormatBytes, UsesBinaryUnitsFrom1024) {
  const struct {
    uint64_t bytes;
    std::string expected;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.00 KiB"},
      {1152, "1.13 KiB"},  // 1.125, rounded half up
      {1535, "1.50 KiB"},
      {1536, "1.50 KiB"},
      {10'239, "10.00 KiB"},
      {1'048'064, "1023.50 KiB"},
      {1'048'575, "1.00 MiB"},  // rounds to 1024.00 KiB
      {1'048'576, "1.00 MiB"},
      {1'073'741'823, "1.00 GiB"},
      {1'610'612'736, "1.50 GiB"},
      {uint64_t{1} << 40, "1.00 TiB"},
      {uint64_t{1} << 50, "1.00 PiB"},
      {uint64_t{1} << 60, "1.00 EiB"},
      {std::numeric_limits<uint64_t>::max(), "16.00 EiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bytes(c.bytes), c.expected) << c.bytes;
}

// Rounding works on the exact quotient, not on already rounded seconds: 8999 / 100 is 89.99 s or
// 1.4998 minutes, hence 1m, though 90 s gives 2m. A value that rounds up to a full larger unit
// moves to it: 3599 s becomes 1h and 6.5 days 1w.
TEST(FormatEta, RoundsToOneUnit) {
  constexpr uint64_t kDay = 86'400, kWeek = 7 * kDay, kYear = 365 * kDay;
  const struct {
    uint64_t remaining;
    // With no rate, or a rate of zero, no time can be worked out and the result is 0s.
    std::optional<uint64_t> rate;
    std::string expected;
  } cases[] = {
      {0, std::nullopt, "0s"},
      {100, std::nullopt, "0s"},
      {100, 0, "0s"},
      {0, 100, "0s"},
      {49, 100, "0s"},
      {50, 100, "1s"},
      {4000, 100, "40s"},
      {5949, 100, "59s"},
      {5950, 100, "1m"},  // 59.5 s rounds to a whole minute
      {6000, 100, "1m"},
      {8999, 100, "1m"},
      {9000, 100, "2m"},
      {3599, 1, "1h"},
      {5 * 3600, 1, "5h"},
      {3 * kDay + kDay / 2, 1, "4d"},
      {6 * kDay + kDay / 2, 1, "1w"},
      {2 * kWeek, 1, "2w"},
      {kYear - 1, 1, "52w"},
      {kYear, 1, "1y"},
      {3 * kYear * 1000, 1000, "3y"},
      {std::numeric_limits<uint64_t>::max(), 1, "584942417355y"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(format_eta(cases[i].remaining, cases[i].rate), cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace rr::progress
