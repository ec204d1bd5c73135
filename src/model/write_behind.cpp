/*
 * Turns a growing file length into sync_file_range calls. wrote_up_to cuts the range between
 * started_until_ and the new end into stretches and hands a nonzero result to failed, which either
 * reports it or switches the object off. restart_at moves the position but leaves that switch as
 * it is.
 */
#include "model/write_behind.h"

#include <fcntl.h>

#include <cerrno>

namespace rr::model {
namespace {

class SyncFileRange final : public Writeback {
 public:
  int start(int fd, FileStretch stretch) override { return sync_range(fd, stretch, SYNC_FILE_RANGE_WRITE); }

  // Writing the stretch again in between is harmless: its pages are clean by then.
  int wait(int fd, FileStretch stretch) override {
    return sync_range(fd, stretch, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }

 private:
  static int sync_range(int fd, FileStretch stretch, unsigned int flags) {
    while (::sync_file_range(fd, static_cast<off_t>(stretch.offset), static_cast<off_t>(stretch.length), flags) != 0) {
      // A signal may interrupt the call; the same range is then simply asked for again.
      if (errno != EINTR) return errno;
    }
    return 0;
  }
};

// What a file system without the calls answers (or a sandbox that filters them).
bool means_unsupported(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ESPIPE;
}

}  // namespace

Writeback& system_writeback() {
  static SyncFileRange writeback;
  return writeback;
}

WriteBehind::WriteBehind(WriteBehindSettings settings, int fd) : settings_(settings), fd_(fd) {}

void WriteBehind::restart_at(uint64_t offset) {
  started_until_ = offset;
  pending_.reset();
}

int WriteBehind::wrote_up_to(uint64_t end) {
  const uint64_t size = settings_.stretch_size;
  while (!unsupported_) {
    // The next multiple of size above started_until_, so size must not be 0. With size 10, a start
    // at 7 gives the short stretch 7+3, and a start at 10 gives 10+10.
    const uint64_t stretch_end = (started_until_ / size + 1) * size;
    if (end < stretch_end) break;
    const FileStretch stretch{started_until_, stretch_end - started_until_};
    if (int error = settings_.writeback->start(fd_, stretch); error != 0) return failed(error);
    started_until_ = stretch_end;
    // The wait comes after the new start, so the disk already has the next stretch to write while
    // this one is waited for.
    if (pending_) {
      if (int error = settings_.writeback->wait(fd_, *pending_); error != 0) return failed(error);
    }
    pending_ = stretch;
  }
  return 0;
}

int WriteBehind::failed(int error) {
  if (!means_unsupported(error)) return error;
  // The loop in wrote_up_to tests this flag, so later calls return 0 at once.
  unsupported_ = true;
  return 0;
}

}  // namespace rr::model
