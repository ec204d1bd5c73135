#pragma once
// POSIX file helpers for the model cache: an owning descriptor, reads that repeat
// themselves when a signal interrupts them, bounded reads of small files, cache
// files opened without following links, and directory flushes. Whole writes are
// out::write_fully's.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "model/hub_error.h"

namespace rr::model {

/// Owns an open descriptor (or -1) and closes it when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

/// Reads up to `buffer.size()` bytes; -1 with errno set on failure, 0 at the end.
[[nodiscard]] ssize_t read_some(int fd, std::span<char> buffer);

/// The most that is read of a small file of the cache or the token file.
inline constexpr size_t kSmallFileLimit = size_t{64} << 10;

/// The whole content of the regular file at `path` (followed through links) when it
/// holds at most `limit` bytes. Nothing when it is missing or unreadable, is not a
/// regular file (a FIFO, a device or a folder is never opened or waited on), or is
/// longer than `limit`.
[[nodiscard]] std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                                         size_t limit = kSmallFileLimit);

/// Opens the cache file at `path` for writing with `flags` (O_CREAT is added, mode
/// 0666 less the file-creation mask), never through a link: a link found at `path`
/// is removed, not followed, and a new file made in its place. Input/output failure
/// when it cannot be opened or created, or when something other than a regular
/// file (a folder, a FIFO, a device) stands at `path`; a FIFO is never waited on.
[[nodiscard]] std::variant<FileDescriptor, HubError> open_cache_file(const std::filesystem::path& path, int flags);

/// Flushes the entries of the folder `path` to storage, so that a rename or a new
/// link in it survives a power loss. Input/output failure when it cannot be.
[[nodiscard]] std::optional<HubError> sync_directory(const std::filesystem::path& path);

}  // namespace rr::model
