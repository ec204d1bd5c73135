#include "base/posix_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "base/scratch_directory.h"

namespace rr::base {
namespace {

namespace fs = std::filesystem;

class SmallFileTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;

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

using FolderFlushTest = SmallFileTest;

TEST_F(FolderFlushTest, FoldersAreFlushedAndOtherPathsRefused) {
  const std::vector<std::pair<fs::path, int>> cases = {
      {scratch.path(), 0},
      {scratch.path() / "missing", ENOENT},
      {file_of("file", "not a folder"), ENOTDIR},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(flush_folder(path), expected) << path;
}

}  // namespace
}  // namespace rr::base
