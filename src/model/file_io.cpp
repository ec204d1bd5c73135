#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rr::model {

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

std::variant<FileDescriptor, HubError> open_cache_file(const std::filesystem::path& path, int flags) {
  constexpr int kAlways = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  FileDescriptor file{::open(path.c_str(), flags | kAlways, 0666)};
  if (!file.valid() && errno == ELOOP) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
      return io_error(errno);
    file = FileDescriptor{::open(path.c_str(), flags | kAlways, 0666)};
  }
  if (!file.valid()) return io_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return io_error(errno);
  if (!S_ISREG(status.st_mode)) return HubError{HubErrorKind::io, path.string() + ": not a regular file", {}, {}};
  return file;
}

std::optional<HubError> sync_directory(const std::filesystem::path& path) {
  FileDescriptor folder{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!folder.valid()) return io_error(errno);
  if (::fsync(folder.get()) != 0) return io_error(errno);
  return std::nullopt;
}

}  // namespace rr::model
