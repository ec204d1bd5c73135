#pragma once
// Small POSIX file helpers: an owning descriptor and reads that repeat themselves
// when a signal interrupts them. Whole writes are out::write_fully's.

#include <span>
#include <string_view>
#include <sys/types.h>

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

}  // namespace rr::model
