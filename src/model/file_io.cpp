#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rr::model {

std::variant<base::FileDescriptor, HubError> open_cache_file(const std::filesystem::path& path, int flags) {
  constexpr int kAlways = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  base::FileDescriptor file{::open(path.c_str(), flags | kAlways, 0666)};
  if (!file.valid() && errno == ELOOP) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
      return io_error(errno);
    file = base::FileDescriptor{::open(path.c_str(), flags | kAlways, 0666)};
  }
  if (!file.valid()) return io_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return io_error(errno);
  if (!S_ISREG(status.st_mode)) return HubError(HubErrorKind::io, path.string() + ": not a regular file");
  return file;
}

std::optional<HubError> sync_directory(const std::filesystem::path& path) {
  if (int error = base::flush_folder(path); error != 0) return io_error(error);
  return std::nullopt;
}

}  // namespace rr::model
