#include "model/cache_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace rr::model {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFolderMode = 0777;  // less the file-creation mask

class SystemFolderFlush final : public FolderFlush {
 public:
  int flush(int folder, const std::filesystem::path&) override { return base::flush_folder(folder); }
};

// Makes `path` and its missing parents as std::filesystem::create_directories does,
// each new folder followed by a flush of its parent. A parent that its user may not
// read cannot be flushed, and is not.
std::optional<HubError> make_folders(const std::filesystem::path& path, FolderFlush& flush) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) == 0) return std::nullopt;  // a file there fails the open that follows
  if (errno != ENOENT) return HubError::io(errno);
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  if (auto error = make_folders(parent, flush)) return error;
  if (::mkdir(path.c_str(), kFolderMode) != 0) {
    // There already: made meanwhile by another process, which flushes it, or named
    // again by a trailing "/" or a "..".
    if (errno == EEXIST) return std::nullopt;
    return HubError::io(errno);
  }
  const base::FolderToFlush folder = base::open_folder_to_flush(parent);
  if (!folder.descriptor.valid()) return HubError::io(errno);
  if (!folder.flushable) return std::nullopt;
  if (int error = flush.flush(folder.descriptor.get(), parent); error != 0) return HubError::io(error);
  return std::nullopt;
}

}  // namespace

FolderFlush& system_folder_flush() {
  static SystemFolderFlush flush;
  return flush;
}

std::variant<CacheFolder, HubError> CacheFolder::open_root(const std::filesystem::path& root, MissingFolder missing,
                                                           FolderFlush& flush) {
  if (missing == MissingFolder::make) {
    if (auto error = make_folders(root, flush)) return *std::move(error);
  }
  base::FolderToFlush opened = base::open_folder_to_flush(root);
  if (!opened.descriptor.valid()) return HubError::io(errno);
  return CacheFolder(std::move(opened.descriptor), root, flush,
                     opened.flushable ? Access::flushable : Access::place_only);
}

// With O_DIRECTORY, a link in place of the folder fails the open with ENOTDIR (ELOOP
// without it), as a file there does: a look at the entry tells which it is.
bool CacheFolder::link_failed_open(const std::string& name, int error_number) const {
  struct stat status = {};
  return (error_number == ENOTDIR || error_number == ELOOP) &&
         ::fstatat(get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

HubError CacheFolder::link_refused(const std::string& name) const {
  return HubError::io((path_ / name).string() + ": a symbolic link, not a folder");
}

std::variant<CacheFolder, HubError> CacheFolder::open_folder(const std::string& name) const {
  base::FileDescriptor descriptor{::openat(get(), name.c_str(), kFolderFlags)};
  if (!descriptor.valid() && errno == ENOENT) {
    if (::mkdirat(get(), name.c_str(), kFolderMode) == 0) {
      if (auto error = flush()) return *std::move(error);
    } else if (errno != EEXIST) {
      return HubError::io(errno);
    }
    descriptor = base::FileDescriptor{::openat(get(), name.c_str(), kFolderFlags)};
  }
  if (descriptor.valid()) return CacheFolder(std::move(descriptor), path_ / name, *flush_, Access::flushable);
  const int error = errno;
  if (link_failed_open(name, error)) return link_refused(name);
  return HubError::io(error);
}

std::variant<std::optional<CacheFolder>, HubError> CacheFolder::find_folder(const std::string& name) const {
  base::FileDescriptor descriptor{::openat(get(), name.c_str(), kFolderFlags)};
  if (descriptor.valid()) return CacheFolder(std::move(descriptor), path_ / name, *flush_, Access::flushable);
  if (link_failed_open(name, errno)) return link_refused(name);
  return std::nullopt;
}

bool CacheFolder::has(const std::string& name) const {
  struct stat status = {};
  return ::fstatat(get(), name.c_str(), &status, 0) == 0;
}

std::optional<HubError> CacheFolder::flush() const {
  if (access_ == Access::place_only) return std::nullopt;
  if (int error = flush_->flush(get(), path_); error != 0) return HubError::io(error);
  return std::nullopt;
}

std::variant<base::FileDescriptor, HubError> open_cache_file(const CacheFolder& folder, const std::string& name,
                                                             int flags) {
  constexpr int kAlways = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  base::FileDescriptor file{::openat(folder.get(), name.c_str(), flags | kAlways, 0666)};
  if (!file.valid() && errno == ELOOP) {
    struct stat status = {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode) &&
        ::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return HubError::io(errno);
    file = base::FileDescriptor{::openat(folder.get(), name.c_str(), flags | kAlways, 0666)};
  }
  if (!file.valid()) return HubError::io(errno);
  struct stat status = {};
  if (::fstat(file.get(), &status) != 0) return HubError::io(errno);
  if (!S_ISREG(status.st_mode)) return HubError::io((folder.path() / name).string() + ": not a regular file");
  return file;
}

}  // namespace rr::model
