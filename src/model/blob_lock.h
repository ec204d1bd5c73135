#pragma once
// The advisory lock that keeps two processes from downloading the same blob at
// once: an exclusive flock on blobs/<entity tag>.lock.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "model/cache_folder.h"
#include "model/hub_error.h"

namespace rr::model {

/// How long to wait between two attempts; tests pass one that does not sleep.
using LockWait = std::function<void(std::chrono::milliseconds)>;

/// The LockWait of a real run.
void block_thread_for(std::chrono::milliseconds duration);

/// Holds the lock while it lives; the lock file stays on disk.
class BlobLock {
 public:
  static constexpr int kAttempts = 6;
  static constexpr std::chrono::milliseconds kWaitBetweenAttempts{1000};

  /// Opens the lock file `lock_name` of `folder` (created when missing, never
  /// emptied, never through a link: see open_cache_file) and takes an exclusive
  /// non-blocking flock, trying `kAttempts` times with `wait` of
  /// `kWaitBetweenAttempts` in between. Input/output failure when the file cannot be
  /// opened; lock not acquired (naming the lock file's path) when every attempt found
  /// the lock held.
  [[nodiscard]] static std::variant<BlobLock, HubError> acquire(const CacheFolder& folder, const std::string& lock_name,
                                                                const LockWait& wait);

 private:
  explicit BlobLock(base::FileDescriptor file) : file_(std::move(file)) {}
  base::FileDescriptor file_;  // closing it releases the lock
};

}  // namespace rr::model
