/*
 * Takes an exclusive lock on a cache file by polling without blocking, then moves the open
 * descriptor into the returned BlobLock, so the lock lasts as long as that object.
 */
#include "model/blob_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace rr::model {

void block_thread_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::variant<BlobLock, HubError> BlobLock::acquire(const CacheFolder& folder, const std::string& lock_name,
                                                   const LockWait& wait) {
  // Nothing is stored in the lock file, so an existing one is opened as it is.
  auto opened = open_cache_file(folder, lock_name, O_WRONLY, StandingFile::any);
  if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
  base::FileDescriptor& file = std::get<base::FileDescriptor>(opened);
  for (int attempt = 1;; ++attempt) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return BlobLock(std::move(file));
    if (errno != EWOULDBLOCK) return HubError::io(errno);
    // The last attempt has no wait after it: six attempts have five waits between them, so with
    // block_thread_for a held lock fails after about five seconds.
    if (attempt == kAttempts) break;
    wait(kWaitBetweenAttempts);
  }
  return HubError::lock_not_acquired((folder.path() / lock_name).string());
}

}  // namespace rr::model
