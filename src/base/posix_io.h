#pragma once
// POSIX file helpers: an owning descriptor, reads and writes that repeat themselves
// after partial transfers and signals, bounded reads of small files, folder flushes
// and the system's text for an error number.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rr::base {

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

/// Writes all of `bytes` to `fd`, repeating after partial writes and signals.
/// Returns 0, or the errno of the write that failed (EIO for a write that took
/// nothing without saying why).
[[nodiscard]] int write_fully(int fd, std::string_view bytes);

/// The most that is read of a small file by default.
inline constexpr size_t kSmallFileLimit = size_t{64} << 10;

/// The whole content of the regular file at `path` (followed through links) when it
/// holds at most `limit` bytes. Nothing when it is missing or unreadable, is not a
/// regular file (a FIFO, a device or a folder is never opened or waited on), or is
/// longer than `limit`.
[[nodiscard]] std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                                         size_t limit = kSmallFileLimit);

/// As read_small_file, for the entry `name` of the folder open at `folder`, and never
/// through a link: a link at `name` reads as nothing.
[[nodiscard]] std::optional<std::string> read_small_file_at(int folder, const std::string& name,
                                                            size_t limit = kSmallFileLimit);

/// Flushes the entries of the folder open at `folder` to storage, so that a rename or
/// a new link in it survives a power loss. Returns 0, or the errno of the flush. A
/// file system that cannot flush folders says so with EINVAL, ENOTSUP or EOPNOTSUPP;
/// that counts as done, as there is nothing more to do.
[[nodiscard]] int flush_folder(int folder);

/// Opens the folder at `folder` and flushes it as above. Returns 0, or the errno of
/// the open or of the flush.
[[nodiscard]] int flush_folder(const std::filesystem::path& folder);

/// A folder opened to be flushed: for reading where its user may read it, otherwise
/// (EACCES: it may be searched and written, not read) only as a place to reach
/// entries from (O_PATH), which cannot be flushed.
struct FolderToFlush {
  FileDescriptor descriptor;  // invalid when the folder cannot be opened, errno telling why
  bool flushable = false;
};

/// Opens the folder at `folder`, following links, as FolderToFlush says.
[[nodiscard]] FolderToFlush open_folder_to_flush(const std::filesystem::path& folder);

/// The system's description of `error_number`, then " (os error <n>)".
[[nodiscard]] std::string os_error_text(int error_number);

}  // namespace rr::base
