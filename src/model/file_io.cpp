/*
 * Opens the folders and files of a cache relative to folder descriptors that are already open,
 * refusing or replacing symbolic links below the root. `open_root` gives the first CacheFolder,
 * `open_folder` and `find_folder` step down from one by name, and `open_cache_file` opens a file
 * in the folder reached. The path kept beside a descriptor serves error messages, not the opening
 * of entries.
 */
#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rr::model {

namespace {

// O_NOFOLLOW guards only the last component of a name, so folders are meant to be opened one name
// at a time.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFolderMode = 0777;  // less the file-creation mask

}  // namespace

std::variant<CacheFolder, HubError> CacheFolder::open_root(const std::filesystem::path& root, bool create) {
  if (create) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) return HubError::io(error.value());
  }
  // The root itself may be a link, as O_NOFOLLOW is left out. O_PATH gives a descriptor that
  // serves as a base for `openat`.
  base::FileDescriptor descriptor{::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (!descriptor.valid()) return HubError::io(errno);
  return CacheFolder(std::move(descriptor), root);
}

// With O_DIRECTORY, a link in place of the folder fails the open with ENOTDIR (ELOOP
// without it), as a file there does: a look at the entry tells which it is.
bool CacheFolder::link_failed_open(const std::string& name, int error_number) const {
  struct stat status {};
  return (error_number == ENOTDIR || error_number == ELOOP)
         && ::fstatat(get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

HubError CacheFolder::link_refused(const std::string& name) const {
  return HubError::io((path_ / name).string() + ": a symbolic link, not a folder");
}

std::variant<CacheFolder, HubError> CacheFolder::open_folder(const std::string& name) const {
  base::FileDescriptor descriptor{::openat(get(), name.c_str(), kFolderFlags)};
  if (!descriptor.valid() && errno == ENOENT) {
    // EEXIST is accepted because another process may create the folder after the first open; the
    // second open then decides.
    if (::mkdirat(get(), name.c_str(), kFolderMode) != 0 && errno != EEXIST) return HubError::io(errno);
    descriptor = base::FileDescriptor{::openat(get(), name.c_str(), kFolderFlags)};
  }
  if (descriptor.valid()) return CacheFolder(std::move(descriptor), path_ / name);
  // Saved first, since the look at the entry can overwrite errno.
  const int error = errno;
  if (link_failed_open(name, error)) return link_refused(name);
  return HubError::io(error);
}

std::variant<std::optional<CacheFolder>, HubError> CacheFolder::find_folder(const std::string& name) const {
  base::FileDescriptor descriptor{::openat(get(), name.c_str(), kFolderFlags)};
  if (descriptor.valid()) return CacheFolder(std::move(descriptor), path_ / name);
  if (link_failed_open(name, errno)) return link_refused(name);
  // Any failure other than a link, not just a missing folder, counts as not found.
  return std::nullopt;
}

bool CacheFolder::has(const std::string& name) const {
  // Flags of 0 follow links, so a dangling link counts as absent.
  struct stat status {};
  return ::fstatat(get(), name.c_str(), &status, 0) == 0;
}

std::optional<HubError> CacheFolder::flush() const {
  if (int error = base::flush_folder(get()); error != 0) return HubError::io(error);
  return std::nullopt;
}

std::variant<base::FileDescriptor, HubError> open_cache_file(const CacheFolder& folder, const std::string& name,
                                                             int flags) {
  // O_NONBLOCK keeps a FIFO under this name from stalling the open.
  constexpr int kAlways = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  base::FileDescriptor file{::openat(folder.get(), name.c_str(), flags | kAlways, 0666)};
  // A link is removed, never its target, and a regular file is created in its place.
  if (!file.valid() && errno == ELOOP) {
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)
        && ::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return HubError::io(errno);
    file = base::FileDescriptor{::openat(folder.get(), name.c_str(), flags | kAlways, 0666)};
  }
  if (!file.valid()) return HubError::io(errno);
  struct stat status {};
  // Checks the descriptor, not the name, so the answer is about what was opened.
  if (::fstat(file.get(), &status) != 0) return HubError::io(errno);
  if (!S_ISREG(status.st_mode)) return HubError::io((folder.path() / name).string() + ": not a regular file");
  return file;
}

}  // namespace rr::model
