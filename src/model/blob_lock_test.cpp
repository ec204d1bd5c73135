#include "model/blob_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scratch_cache_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class BlobLockTest : public ::testing::Test {
 protected:
  test_support::ScratchCacheFolder blobs;
  // Initialised from the folder above, so it must stay declared after it.
  fs::path lock_path = blobs.path() / "e.lock";
  std::vector<milliseconds> waits;
  LockWait record_wait = [this](milliseconds duration) { waits.push_back(duration); };

  // Another holder: flock locks belong to an open file description, so a second
  // open of the same file conflicts even within this process.
  base::FileDescriptor hold_elsewhere() {
    base::FileDescriptor other{::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
    EXPECT_TRUE(other.valid());
    EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    return other;
  }
};

TEST_F(BlobLockTest, AFreeLockIsTakenAtOnceAndTheFileStays) {
  {
    auto lock = BlobLock::acquire(blobs.folder(), "e.lock", record_wait);
    ASSERT_TRUE(std::holds_alternative<BlobLock>(lock));
    EXPECT_TRUE(waits.empty());
    base::FileDescriptor other{::open(lock_path.c_str(), O_RDWR | O_CLOEXEC)};
    // Tried while the lock is in scope; the inner block then ends its life before the release is
    // checked.
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the lock must be held";
  }
  EXPECT_TRUE(fs::exists(lock_path));
  EXPECT_EQ(fs::file_size(lock_path), 0u);
  base::FileDescriptor after{::open(lock_path.c_str(), O_RDWR | O_CLOEXEC)};
  EXPECT_EQ(::flock(after.get(), LOCK_EX | LOCK_NB), 0) << "the lock must be released";
}

TEST_F(BlobLockTest, SixAttemptsWithFiveOneSecondWaitsThenFailure) {
  base::FileDescriptor other = hold_elsewhere();
  auto lock = BlobLock::acquire(blobs.folder(), "e.lock", record_wait);
  ASSERT_TRUE(std::holds_alternative<HubError>(lock));
  EXPECT_EQ(hub_error_text(std::get<HubError>(lock)), "Lock acquisition failed: " + lock_path.string());
  // Six attempts have five gaps between them, and no wait follows the last attempt.
  EXPECT_EQ(waits, std::vector<milliseconds>(5, milliseconds(1000)));
}

TEST_F(BlobLockTest, ALockReleasedDuringTheWaitsIsTaken) {
  // Optional, so that the wait function can destroy the descriptor, and with it the lock, in the
  // middle of the acquire call.
  std::optional<base::FileDescriptor> other = hold_elsewhere();
  LockWait release_on_third_wait = [&](milliseconds duration) {
    waits.push_back(duration);
    // Attempts 1 to 3 find the lock held; the release in the third wait lets attempt 4 succeed, so
    // the count stays at 3.
    if (waits.size() == 3) other.reset();
  };
  auto lock = BlobLock::acquire(blobs.folder(), "e.lock", release_on_third_wait);
  EXPECT_TRUE(std::holds_alternative<BlobLock>(lock));
  EXPECT_EQ(waits.size(), 3u);
}

TEST_F(BlobLockTest, AnUncreatableLockFileIsAnInputOutputFailure) {
  // Creating a file does not create its parent folder, so the open fails with ENOENT before any
  // flock is tried.
  auto lock = BlobLock::acquire(blobs.folder(), "missing/e.lock", record_wait);
  ASSERT_TRUE(std::holds_alternative<HubError>(lock));
  EXPECT_EQ(hub_error_text(std::get<HubError>(lock)), "I/O error No such file or directory (os error 2)");
}

TEST_F(BlobLockTest, AnExistingLockFileIsNeverEmptied) {
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // lock opens it.
  std::ofstream(lock_path) << "left by another client";
  EXPECT_TRUE(std::holds_alternative<BlobLock>(BlobLock::acquire(blobs.folder(), "e.lock", record_wait)));
  EXPECT_EQ(base::read_small_file(lock_path), "left by another client");
}

// The lock file is a cache file (open_cache_file): a link at its name is replaced by
// a new lock file, and the file it led to is neither written nor locked.
TEST_F(BlobLockTest, ALinkAtTheLockIsReplacedNotFollowed) {
  const fs::path outside = blobs.root() / "outside";
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, lock_path);
  auto lock = BlobLock::acquire(blobs.folder(), "e.lock", record_wait);
  ASSERT_TRUE(std::holds_alternative<BlobLock>(lock));
  // Locking the outside file succeeds only if acquire did not lock it through the link.
  base::FileDescriptor other{::open(outside.c_str(), O_RDWR | O_CLOEXEC)};
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the file the link led to is locked";
  EXPECT_FALSE(fs::is_symlink(lock_path));
  // An empty file here shows that the new lock file is not a copy of the link's target.
  EXPECT_EQ(base::read_small_file(lock_path), "");
  EXPECT_EQ(base::read_small_file(outside), "precious");
}

// A hard link at the lock changes nothing, as the lock file is never written: it is
// locked where it stands, its inode kept, so that a run that opened it before locks
// the same file; the file it shares is left as it was.
TEST_F(BlobLockTest, AHardLinkAtTheLockIsLockedAsItStands) {
  const fs::path outside = blobs.root() / "outside";
  std::ofstream(outside) << "precious";
  fs::create_hard_link(outside, lock_path);
  auto lock = BlobLock::acquire(blobs.folder(), "e.lock", record_wait);
  ASSERT_TRUE(std::holds_alternative<BlobLock>(lock));
  base::FileDescriptor other{::open(outside.c_str(), O_RDWR | O_CLOEXEC)};
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the lock must be held on the file that stands there";
  EXPECT_TRUE(fs::equivalent(outside, lock_path));
  EXPECT_EQ(base::read_small_file(outside), "precious");
}

}  // namespace
}  // namespace rr::model
