#include "base/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/child_ending.h"
#include "test_support/scratch_folder.h"

namespace rr::base {
namespace {

namespace fs = std::filesystem;

class SmallFileTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch;

  fs::path file_of(const std::string& name, const std::string& content) {
    const fs::path path = scratch.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

// A FIFO, a device or a folder is never read, let alone waited on; nor is more than
// the limit.
TEST_F(SmallFileTest, OnlySmallRegularFilesAreRead) {
  const std::string at_limit(kSmallFileLimit, 'a');
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path linked = scratch.path() / "linked";
  fs::create_symlink(file_of("target", "through a link"), linked);
  const fs::path to_zero = scratch.path() / "to-zero";
  fs::create_symlink("/dev/zero", to_zero);
  const std::vector<std::pair<fs::path, std::optional<std::string>>> cases = {
      {file_of("small", "hf_token\n"), "hf_token\n"},
      {file_of("empty", ""), ""},
      {file_of("at-limit", at_limit), at_limit},
      {file_of("over-limit", at_limit + "b"), std::nullopt},
      {linked, "through a link"},
      {fifo, std::nullopt},
      {to_zero, std::nullopt},
      {"/dev/null", std::nullopt},
      {scratch.path(), std::nullopt},
      {scratch.path() / "missing", std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(read_small_file(path), expected) << path;
  EXPECT_EQ(read_small_file(file_of("bigger", std::string(100, 'c')), 99), std::nullopt);
}

// Relative to a folder descriptor, a link is never followed, whatever it leads to;
// otherwise the rule of read_small_file holds.
TEST_F(SmallFileTest, InAFolderALinkReadsAsNothing) {
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  file_of("small", "c0ffee");
  file_of("over-limit", std::string(kSmallFileLimit + 1, 'c'));
  fs::create_symlink("small", scratch.path() / "linked");
  fs::create_symlink("/dev/zero", scratch.path() / "to-zero");
  const FileDescriptor folder{::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_TRUE(folder.valid());
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"small", "c0ffee"},    {"over-limit", std::nullopt}, {"linked", std::nullopt}, {"to-zero", std::nullopt},
      {"fifo", std::nullopt}, {"missing", std::nullopt},    {".", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(read_small_file_at(folder.get(), name), expected) << name;
  EXPECT_EQ(read_small_file_at(folder.get(), "small", 5), std::nullopt);
}

using FolderFlushTest = SmallFileTest;

TEST_F(FolderFlushTest, FoldersAreFlushedAndOtherPathsRefused) {
  const std::vector<std::pair<fs::path, int>> cases = {
      {scratch.path(), 0},
      {scratch.path() / "missing", ENOENT},
      {file_of("file", "not a folder"), ENOTDIR},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(flush_folder(path), expected) << path;
}

// fsync of a pipe fails with EINVAL, as it does on a file system that cannot flush
// folders: that counts as done. Other failures stay failures.
TEST_F(FolderFlushTest, OnlyAnUnsupportedFlushCountsAsDone) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const FileDescriptor reader{pipe_ends[0]}, writer{pipe_ends[1]};
  const FileDescriptor folder{::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  const FileDescriptor place{::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_TRUE(folder.valid() && place.valid());
  ASSERT_NE(::fsync(reader.get()), 0);
  ASSERT_EQ(errno, EINVAL);
  const std::vector<std::pair<int, int>> cases = {
      {folder.get(), 0},
      {reader.get(), 0},
      {place.get(), EBADF},
      {-1, EBADF},
  };
  for (const auto& [descriptor, expected] : cases) EXPECT_EQ(flush_folder(descriptor), expected) << descriptor;
}

// A folder is opened to be flushed where it can be read; one that its user may only
// search and write is opened as a place, which cannot be flushed. Root may read
// anything, so that case runs as nobody in a child process.
TEST_F(FolderFlushTest, AFolderThatCannotBeReadIsOpenedAsAPlace) {
  const struct {
    fs::path path;
    std::string outcome;
  } cases[] = {
      {scratch.path(), "flushable"},
      {scratch.path() / "missing", os_error_text(ENOENT)},
      {file_of("file", "not a folder"), os_error_text(ENOTDIR)},
  };
  const auto outcome_of = [](const fs::path& path) -> std::string {
    const FolderToFlush opened = open_folder_to_flush(path);
    if (!opened.descriptor.valid()) return os_error_text(errno);
    if (!opened.flushable) return "a place, whose flush says " + os_error_text(flush_folder(opened.descriptor.get()));
    return flush_folder(opened.descriptor.get()) == 0 ? "flushable" : "not flushed";
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_of(c.path), c.outcome) << c.path;

  const fs::path unreadable = scratch.path() / "unreadable";
  fs::create_directory(unreadable);
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(unreadable,
                  fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write | fs::perms::others_exec);
  EXPECT_EQ(test_support::signal_that_ended([&] {
              if (!test_support::become_nobody_if_root()) ::_exit(1);
              const std::string outcome = outcome_of(unreadable);
              if (outcome != "a place, whose flush says " + os_error_text(EBADF)) {
                std::fprintf(stderr, "as nobody: %s\n", outcome.c_str());
                ::_exit(1);
              }
            }),
            0);
}

}  // namespace
}  // namespace rr::base
