#include "wallet/key_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/posix_io.h"
#include "base/replace_file.h"
#include "base/text.h"

namespace rr::wallet {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The folder of a path and the name in it; trailing slashes say that the path names a
// folder.
struct PathParts {
  std::string folder;
  std::string name;
  bool names_folder = false;
};

PathParts split_path(std::string_view path) {
  PathParts parts;
  while (path.size() > 1 && path.ends_with('/')) {
    path.remove_suffix(1);
    parts.names_folder = true;
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    parts.folder = ".";
    parts.name = path;
  } else {
    parts.folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
    parts.name = path.substr(slash + 1);
  }
  return parts;
}

// Whether what stands at `name` may be replaced: nothing, a symbolic link, or a
// regular file that the user may write. Looks without following a link and opens
// nothing, so a FIFO cannot block and no mode changes.
std::optional<KeyFileError> check_replaceable(int folder, const PathParts& parts) {
  if (parts.name.empty() || parts.names_folder) return KeyFileError::create(EISDIR);
  struct stat status {};
  if (::fstatat(folder, parts.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::nullopt : std::optional(KeyFileError::create(errno));
  if (S_ISDIR(status.st_mode)) return KeyFileError::create(EISDIR);
  if (S_ISLNK(status.st_mode)) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return KeyFileError::create(EEXIST);
  if (::faccessat(folder, parts.name.c_str(), W_OK, AT_EACCESS) != 0) return KeyFileError::create(errno);
  return std::nullopt;
}

// A name for the new file: ".key-" and 64 random bits in hexadecimal, so a clash
// means someone else is making files of that name on purpose.
int random_name(std::string& name) {
  uint8_t random[8];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno;
  name = ".key-";
  base::append_hex(name, random);
  return 0;
}

// The failure of the key file for a failed step of putting it in place: writing,
// flushing or closing the new file is a write failure, flushing the folder after the
// rename a failure of its own; the rest a create failure.
KeyFileError key_file_error(const base::ReplaceError& failure) {
  switch (failure.kind) {
    case base::ReplaceErrorKind::write:
    case base::ReplaceErrorKind::flush:
    case base::ReplaceErrorKind::close:
      return KeyFileError::write(failure.error_number);
    case base::ReplaceErrorKind::flush_folder:
      return KeyFileError::flush_folder(failure.error_number);
    case base::ReplaceErrorKind::name:
    case base::ReplaceErrorKind::leftover:
    case base::ReplaceErrorKind::create:
    case base::ReplaceErrorKind::mode:
    case base::ReplaceErrorKind::rename:
      break;
  }
  return KeyFileError::create(failure.error_number);
}

}  // namespace

std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents) {
  if (path.empty()) return KeyFileError::create(ENOENT);
  const PathParts parts = split_path(path);
  // A folder its user may search and write but not read is not flushed after the rename.
  const base::FolderToFlush folder = base::open_folder_to_flush(parts.folder);
  if (!folder.descriptor.valid()) return KeyFileError::create(errno);
  if (auto error = check_replaceable(folder.descriptor.get(), parts)) return error;

  // A new file of a random name, mode 0600 whatever the umask, flushed and renamed
  // onto the path; the rename is on the storage device only once the folder is.
  const base::NewFile new_file{random_name, false, kOwnerOnly, true};
  std::optional<base::ReplaceError> failure =
      base::replace_file({folder.descriptor.get(), parts.name, folder.flushable}, new_file, contents);
  if (!failure) return std::nullopt;
  return key_file_error(*failure);
}

std::string key_file_error_text(const KeyFileError& error, std::string_view path) {
  std::string_view before;
  std::string_view after;
  switch (error.kind) {
    case KeyFileErrorKind::create:
      before = "Couldn't create ";
      break;
    case KeyFileErrorKind::write:
      before = "Couldn't write to ";
      break;
    case KeyFileErrorKind::flush_folder:
      before = "Couldn't flush the folder of ";
      after = "; the key may not survive a power cut";
      break;
  }
  std::string message(before);
  message += path;
  message += ": ";
  message += base::os_error_text(error.error_number);
  message += after;
  message += '\n';
  return message;
}

}  // namespace rr::wallet
