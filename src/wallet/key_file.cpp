#include "wallet/key_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "base/internal_failure.h"
#include "base/posix_io.h"
#include "base/replace_file.h"

namespace rr::wallet {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// As many links as the kernel follows on one path.
constexpr int kMostLinksFollowed = 40;

// The folder of a path and the name in it; trailing slashes say that the path names a
// folder.
struct PathParts {
  std::string folder;
  std::string name;
  bool names_folder = false;
};

PathParts split_path(std::string_view path) {
  bool names_folder = false;
  while (path.size() > 1 && path.ends_with('/')) {
    path.remove_suffix(1);
    names_folder = true;
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path), names_folder};
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1)), names_folder};
}

// Whether the folder open at `folder` lies on /proc, whose links lead to what a
// process holds open (its descriptors, working folder, program), not to a path.
bool on_proc(int folder) {
  struct statfs file_system = {};
  return ::fstatfs(folder, &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC;
}

// Whether the link `parts.name` in `folder` leads, link by link, through a folder of
// /proc (as /dev/stdout leads to /proc/self/fd/1): it then leads to whatever a
// descriptor is, and stands for the descriptor, not for a file at a path.
bool leads_through_proc(int folder, const PathParts& parts) {
  base::FileDescriptor hop_folder{::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  std::string name = parts.name;
  for (int hop = 0; hop < kMostLinksFollowed && hop_folder.valid(); ++hop) {
    if (on_proc(hop_folder.get())) return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(hop_folder.get(), name.c_str(), target.data(), target.size());
    if (length < 0) return false;  // no link: the end of the way
    target.resize(static_cast<size_t>(length));
    const PathParts next = split_path(target);
    hop_folder =
        base::FileDescriptor{::openat(hop_folder.get(), next.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    name = next.name;
  }
  return false;
}

// Whether the link at `parts.name` may be replaced: it may when it leads nowhere (to
// nothing, or round in a loop) or to a regular file at a path. Otherwise it is refused
// as what it leads to would be at the path: a folder with EISDIR; a FIFO, device or
// socket, or a descriptor of /proc, with EEXIST, as something that is no key file and
// stays. Opens nothing but folders, as places (O_PATH), so nothing can block.
std::optional<KeyFileError> check_link(int folder, const PathParts& parts) {
  struct stat target = {};
  if (::fstatat(folder, parts.name.c_str(), &target, 0) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
    return KeyFileError::create(errno);
  }
  if (S_ISDIR(target.st_mode)) return KeyFileError::create(EISDIR);
  if (!S_ISREG(target.st_mode) || leads_through_proc(folder, parts)) return KeyFileError::create(EEXIST);
  return std::nullopt;
}

// Whether what stands at `name` may be replaced: nothing, a link as check_link says,
// or a regular file that the user may write. Looks without following a link and opens
// nothing, so a FIFO cannot block and no mode changes.
std::optional<KeyFileError> check_replaceable(int folder, const PathParts& parts) {
  if (parts.name.empty() || parts.names_folder) return KeyFileError::create(EISDIR);
  struct stat status = {};
  if (::fstatat(folder, parts.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::nullopt : std::optional(KeyFileError::create(errno));
  if (S_ISDIR(status.st_mode)) return KeyFileError::create(EISDIR);
  if (S_ISLNK(status.st_mode)) return check_link(folder, parts);
  if (!S_ISREG(status.st_mode)) return KeyFileError::create(EEXIST);
  if (::faccessat(folder, parts.name.c_str(), W_OK, AT_EACCESS) != 0) return KeyFileError::create(errno);
  return std::nullopt;
}

// The failure of the key file for a failed step of putting it in place.
KeyFileErrorKind kind_of_step(base::ReplaceErrorKind step) {
  switch (step) {
    case base::ReplaceErrorKind::write:
    case base::ReplaceErrorKind::flush:
    case base::ReplaceErrorKind::close: return KeyFileErrorKind::write;
    case base::ReplaceErrorKind::flush_folder: return KeyFileErrorKind::flush_folder;
    case base::ReplaceErrorKind::name:
    case base::ReplaceErrorKind::create:
    case base::ReplaceErrorKind::mode:
    case base::ReplaceErrorKind::rename: return KeyFileErrorKind::create;
  }
  base::internal_failure("unknown ReplaceErrorKind");
}

}  // namespace

KeyFileError::KeyFileError(KeyFileErrorKind error_kind, std::string system_error_text)
    : kind(error_kind), system_error(std::move(system_error_text)) {}

KeyFileError KeyFileError::create(int error_number) {
  return {KeyFileErrorKind::create, base::os_error_text(error_number)};
}

KeyFileError KeyFileError::replace_failed(const base::ReplaceError& failure) {
  return {kind_of_step(failure.kind), base::replace_error_text(failure)};
}

std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents) {
  if (path.empty()) return KeyFileError::create(ENOENT);
  const PathParts parts = split_path(path);
  // A folder its user may search and write but not read is not flushed after the rename.
  const base::FolderToFlush folder = base::open_folder_to_flush(parts.folder);
  if (!folder.descriptor.valid()) return KeyFileError::create(errno);
  if (auto error = check_replaceable(folder.descriptor.get(), parts)) return error;

  // A new file, mode 0600 whatever the umask, flushed and then linked at the path or
  // renamed onto it; the link or rename is on the storage device only once the folder
  // is. Its name, where it needs one, is ".key-" and 64 random bits in hexadecimal, so
  // that a clash means someone else makes files of that name on purpose.
  const base::NewFile new_file{.name = base::random_names(".key-"), .mode = kOwnerOnly, .exact_mode = true};
  const base::ReplacedPath target{
      .folder = folder.descriptor.get(), .path = parts.name, .flush_folder = folder.flushable};
  std::optional<base::ReplaceError> failure = base::replace_file(target, new_file, contents);
  if (!failure) return std::nullopt;
  return KeyFileError::replace_failed(*failure);
}

std::string key_file_error_text(const KeyFileError& error, std::string_view path) {
  std::string_view before;
  std::string_view after;
  switch (error.kind) {
    case KeyFileErrorKind::create: before = "Couldn't create "; break;
    case KeyFileErrorKind::write: before = "Couldn't write to "; break;
    case KeyFileErrorKind::flush_folder:
      before = "Couldn't flush the folder of ";
      after = "; the key may not survive a power cut";
      break;
  }
  std::string message(before);
  message += path;
  message += ": ";
  message += error.system_error;
  message += after;
  message += '\n';
  return message;
}

}  // namespace rr::wallet
