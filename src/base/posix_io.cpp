#include "base/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rr::base {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ssize_t read_some(int fd, std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, size_t limit) {
  // Checked before the open too, so that a device is not even opened; O_NONBLOCK
  // keeps a FIFO swapped in between from blocking the open.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t got = read_some(file.get(), buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    if (content.size() + static_cast<size_t>(got) > limit) return std::nullopt;
    content.append(buffer, static_cast<size_t>(got));
  }
}

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // never loop on a write that makes no progress
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int flush_folder(const std::filesystem::path& folder) {
  FileDescriptor descriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!descriptor.valid() || ::fsync(descriptor.get()) != 0) return errno;
  return 0;
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace rr::base
