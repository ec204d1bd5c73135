#include "model/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "model/scratch_directory.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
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
TEST_F(FileIoTest, OnlySmallRegularFilesAreRead) {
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

TEST_F(FileIoTest, ACacheFileIsOpenedAsItIsOrMadeAnew) {
  const fs::path existing = file_of("existing", "kept");
  auto opened = open_cache_file(existing, O_WRONLY | O_APPEND);
  ASSERT_TRUE(std::holds_alternative<FileDescriptor>(opened));
  EXPECT_EQ(read_small_file(existing), "kept");
  const fs::path fresh = scratch.path() / "fresh";
  EXPECT_TRUE(std::holds_alternative<FileDescriptor>(open_cache_file(fresh, O_WRONLY)));
  EXPECT_TRUE(fs::is_regular_file(fresh));
}

TEST_F(FileIoTest, AFolderThatCannotBeSyncedIsAnInputOutputFailure) {
  EXPECT_EQ(sync_directory(scratch.path()), std::nullopt);
  auto error = sync_directory(scratch.path() / "missing");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(hub_error_text(*error), "I/O error No such file or directory (os error 2)");
}

}  // namespace
}  // namespace rr::model
