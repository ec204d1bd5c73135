#include "model/file_io.h"

#include <fcntl.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/scratch_directory.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  base::ScratchDirectory scratch;
};

TEST_F(FileIoTest, ACacheFileIsOpenedAsItIsOrMadeAnew) {
  const fs::path existing = scratch.path() / "existing";
  std::ofstream(existing, std::ios::binary) << "kept";
  auto opened = open_cache_file(existing, O_WRONLY | O_APPEND);
  ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(opened));
  EXPECT_EQ(base::read_small_file(existing), "kept");
  const fs::path fresh = scratch.path() / "fresh";
  EXPECT_TRUE(std::holds_alternative<base::FileDescriptor>(open_cache_file(fresh, O_WRONLY)));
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
