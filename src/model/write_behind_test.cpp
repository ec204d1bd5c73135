#include "model/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/posix_io.h"
#include "test_support/recording_writeback.h"
#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

constexpr int kFile = 7;

TEST(WriteBehind, StartsEachWholeStretchAndWaitsForTheOneBefore) {
  struct Case {
    const char* name;
    uint64_t restart_at;
    std::vector<uint64_t> ends;  // the file's length after each write
    std::vector<std::string> calls;
  };
  // Stretches of 10 bytes: their ends are the multiples of 10.
  const std::vector<Case> cases = {
      {"nothing whole yet", 0, {3, 9}, {}},
      {"the first stretch, exactly", 0, {4, 10}, {"start 0+10"}},
      {"one write past it", 0, {12}, {"start 0+10"}},
      {"three in turn",
       0,
       {10, 15, 20, 29, 30},
       {"start 0+10", "start 10+10", "wait 0+10", "start 20+10", "wait 10+10"}},
      {"one write over several", 0, {35}, {"start 0+10", "start 10+10", "wait 0+10", "start 20+10", "wait 10+10"}},
      {"the same length again", 0, {10, 10, 19}, {"start 0+10"}},
      {"resumed in a stretch: the first one is its rest", 7, {9, 25}, {"start 7+3", "start 10+10", "wait 7+3"}},
      {"resumed at a stretch's end", 20, {29, 30}, {"start 20+10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::RecordingWriteback writeback;
    WriteBehind write_behind({.writeback = &writeback, .stretch_size = 10}, kFile);
    write_behind.restart_at(c.restart_at);
    for (uint64_t end : c.ends) EXPECT_EQ(write_behind.wrote_up_to(end), 0);
    EXPECT_EQ(writeback.calls, c.calls);
  }
}

TEST(WriteBehind, ARestartForgetsWhatWasStarted) {
  test_support::RecordingWriteback writeback;
  WriteBehind write_behind({.writeback = &writeback, .stretch_size = 10}, kFile);
  EXPECT_EQ(write_behind.wrote_up_to(25), 0);
  write_behind.restart_at(0);  // the file was emptied
  EXPECT_EQ(write_behind.wrote_up_to(10), 0);
  EXPECT_EQ(write_behind.wrote_up_to(20), 0);
  EXPECT_EQ(writeback.calls, (std::vector<std::string>{"start 0+10", "start 10+10", "wait 0+10", "start 0+10",
                                                       "start 10+10", "wait 0+10"}));
}

// A file system without the calls leaves the whole file to the final flush; a
// writeback that fails is a failed write, since the flush might not hear of it again.
TEST(WriteBehind, UnsupportedCallsSwitchItOffAndFailuresAreReported) {
  struct Case {
    size_t failing_call;  // writes up to 10, 20, 30, 40 make calls 0 | 1, 2 | 3, 4 | 5, 6
    int error;
    int reported;  // by the write that made the failing call; the writes stop there
    size_t writes_made;
  };
  const std::vector<Case> cases = {
      {0, ENOSYS, 0, 4}, {0, EOPNOTSUPP, 0, 4},  {0, EINVAL, 0, 4}, {0, ESPIPE, 0, 4}, {2, ENOSYS, 0, 4},
      {0, EIO, EIO, 1},  {1, ENOSPC, ENOSPC, 2}, {2, EIO, EIO, 2},  {6, EIO, EIO, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.failing_call) + " fails with " + std::to_string(c.error));
    test_support::RecordingWriteback writeback;
    writeback.failing_call = c.failing_call;
    writeback.error = c.error;
    WriteBehind write_behind({.writeback = &writeback, .stretch_size = 10}, kFile);
    size_t writes = 0;
    int reported = 0;
    for (uint64_t end : {10, 20, 30, 40}) {
      ++writes;
      if ((reported = write_behind.wrote_up_to(end)) != 0) break;
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(writes, c.writes_made);
    // Nothing is called after the failing call, neither a wait for a stretch whose
    // start failed nor anything once switched off.
    EXPECT_EQ(writeback.calls.size(), c.failing_call + 1);
  }
}

TEST(WriteBehind, TheSystemCallsWorkOnAFileAndRefuseAPipe) {
  test_support::ScratchFolder scratch;
  base::FileDescriptor file{::open((scratch.path() / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
  ASSERT_TRUE(file.valid());
  ASSERT_EQ(base::write_fully(file.get(), std::string(3 * 4096, 'x')), 0);
  test_support::RecordingWriteback on_the_file;
  on_the_file.forward_to = &system_writeback();
  WriteBehind write_behind({&on_the_file, 4096}, file.get());
  EXPECT_EQ(write_behind.wrote_up_to(3 * 4096), 0);
  EXPECT_EQ(on_the_file.calls, (std::vector<std::string>{"start 0+4096", "start 4096+4096", "wait 0+4096",
                                                         "start 8192+4096", "wait 4096+4096"}));
  EXPECT_EQ(on_the_file.results, std::vector<int>(5, 0));

  // A pipe refuses the first call, which switches write-behind off: no more calls.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  base::FileDescriptor reader{pipe_ends[0]}, writer{pipe_ends[1]};
  test_support::RecordingWriteback on_a_pipe;
  on_a_pipe.forward_to = &system_writeback();
  WriteBehind pipe_behind({&on_a_pipe, 4096}, writer.get());
  EXPECT_EQ(pipe_behind.wrote_up_to(4096), 0);
  EXPECT_EQ(pipe_behind.wrote_up_to(3 * 4096), 0);
  EXPECT_EQ(on_a_pipe.calls, (std::vector<std::string>{"start 0+4096"}));
  EXPECT_EQ(on_a_pipe.results, (std::vector<int>{ESPIPE}));
}

}  // namespace
}  // namespace rr::model
