/*
 * Wraps POSIX calls so that descriptors have one owner and failures come back as values. Both
 * small-file readers go through one helper, which looks at the entry, opens it, looks again at
 * what was opened and then reads to the end through read_some. The folder functions open a folder
 * and flush it by descriptor. Failures are told by errno or its value, so no other call may come
 * between a failing one and the reading of errno.
 */
#include "base/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rr::base {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check, a self-move would close the descriptor and then take back its dead number.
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

// A short read is returned as it is, so a caller that wants everything loops until 0.
ssize_t read_some(int fd, std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

namespace {

// read_small_file at `name` resolved against `folder`; `follow` is 0 or
// AT_SYMLINK_NOFOLLOW, for the look before the open and the open itself.
std::optional<std::string> read_small_file_in(int folder, const char* name, int follow, size_t limit) {
  // Checked before the open too, so that a device is not even opened; O_NONBLOCK
  // keeps a FIFO swapped in between from blocking the open.
  struct stat status = {};
  if (::fstatat(folder, name, &status, follow) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const int no_link = follow == AT_SYMLINK_NOFOLLOW ? O_NOFOLLOW : 0;
  FileDescriptor file{::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | no_link)};
  // The name may lead to another file since the first look; this one judges the file actually
  // open.
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t got = read_some(file.get(), buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    // Tested before appending, so content never outgrows the limit: with limit 5, a first read of
    // 6 bytes gives 0 + 6 > 5 and nothing is returned.
    if (content.size() + static_cast<size_t>(got) > limit) return std::nullopt;
    content.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::optional<std::string> read_small_file(const std::filesystem::path& path, size_t limit) {
  return read_small_file_in(AT_FDCWD, path.c_str(), 0, limit);
}

std::optional<std::string> read_small_file_at(int folder, const std::string& name, size_t limit) {
  return read_small_file_in(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, limit);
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

int flush_folder(int folder) {
  if (::fsync(folder) == 0) return 0;
  const int error = errno;
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) return 0;
  return error;
}

int flush_folder(const std::filesystem::path& folder) {
  const FileDescriptor descriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!descriptor.valid()) return errno;
  return flush_folder(descriptor.get());
}

FolderToFlush open_folder_to_flush(const std::filesystem::path& folder) {
  FolderToFlush opened{.descriptor = FileDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)},
                       .flushable = true};
  if (!opened.descriptor.valid() && errno == EACCES) {
    // The descriptor replaced here is -1, so the assignment closes nothing and a failed second
    // open leaves its own errno for the caller.
    opened.descriptor = FileDescriptor{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    opened.flushable = false;
  }
  return opened;
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace rr::base
