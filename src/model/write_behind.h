#pragma once
// Write-behind for a file written front to back: while it grows, the writeback of
// each completed stretch is started, and the stretch before it waited for, so that
// only about two stretches of the file are dirty at any time and the flush at its
// end has almost nothing left to write. The pages stay in the page cache: a model
// is usually read right after it is fetched.

#include <cstdint>
#include <optional>

namespace rr::model {

/// Bytes [offset, offset + length) of a file.
struct FileStretch {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const FileStretch&) const = default;
};

/// The writeback calls that write-behind makes, in front of the system's so that
/// their order can be tested without a disk. Each returns 0 or an errno.
class Writeback {
 public:
  virtual ~Writeback() = default;
  /// Starts writing the dirty pages of `stretch` of `fd` to storage, without waiting.
  [[nodiscard]] virtual int start(int fd, FileStretch stretch) = 0;
  /// Returns once every page of `stretch` of `fd` that was dirty is on storage.
  [[nodiscard]] virtual int wait(int fd, FileStretch stretch) = 0;
};

/// The system's writeback calls, the ones of a real run: write_behind.cpp's
/// SyncFileRange, over sync_file_range.
[[nodiscard]] Writeback& system_writeback();

struct WriteBehindSettings {
  /// Chosen by measurement on a disk slower than loopback: smaller stretches cost
  /// more waits, larger ones leave more for the final flush.
  static constexpr uint64_t kStretchSize = uint64_t{32} << 20;

  Writeback* writeback = &system_writeback();
  uint64_t stretch_size = kStretchSize;  // stretches end at its multiples
};

class WriteBehind {
 public:
  WriteBehind(WriteBehindSettings settings, int fd);

  /// The file is written from `offset` on (after an open or a truncation): stretches
  /// start there, and nothing is waited for that was started before.
  void restart_at(uint64_t offset);

  /// Tells that the file now holds `end` bytes. Starts the writeback of each stretch
  /// completed since the last call and waits for the stretch started before it.
  /// Returns 0, or the errno of a writeback that failed: the bytes may not be on
  /// storage, and as the system reports a writeback failure only once, the final
  /// flush might not see it again. Where the file system has no such calls, nothing
  /// more is done and 0 is returned: the final flush then writes everything.
  [[nodiscard]] int wrote_up_to(uint64_t end);

 private:
  [[nodiscard]] int failed(int error);

  WriteBehindSettings settings_;
  int fd_;
  uint64_t started_until_ = 0;          // the end of the stretches whose writeback was started
  std::optional<FileStretch> pending_;  // started, not yet waited for
  bool unsupported_ = false;
};

}  // namespace rr::model
