#include "wallet/key_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/posix_io.h"
#include "base/text.h"

namespace rr::wallet {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// New names tried for the temporary file before giving up: each is 64 random bits, so
// a clash means someone else is making files of that name on purpose.
constexpr int kNameAttempts = 16;

KeyFileError create_failure(int error_number) { return {KeyFileFailure::create, error_number}; }
KeyFileError write_failure(int error_number) { return {KeyFileFailure::write, error_number}; }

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

// Opens the folder for flushing after the rename. A folder its user may search and
// write but not read cannot be flushed alone; it is then opened only as a place
// (`flushable` false).
std::optional<KeyFileError> open_folder(const std::string& folder, base::FileDescriptor& descriptor, bool& flushable) {
  descriptor = base::FileDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  flushable = descriptor.valid();
  if (!descriptor.valid() && errno == EACCES)
    descriptor = base::FileDescriptor{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (!descriptor.valid()) return create_failure(errno);
  return std::nullopt;
}

// Whether what stands at `name` may be replaced: nothing, a symbolic link, or a
// regular file that the user may write. Looks without following a link and opens
// nothing, so a FIFO cannot block and no mode changes.
std::optional<KeyFileError> check_replaceable(int folder, const PathParts& parts) {
  if (parts.name.empty() || parts.names_folder) return create_failure(EISDIR);
  struct stat status {};
  if (::fstatat(folder, parts.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::nullopt : std::optional(create_failure(errno));
  if (S_ISDIR(status.st_mode)) return create_failure(EISDIR);
  if (S_ISLNK(status.st_mode)) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return create_failure(EEXIST);
  if (::faccessat(folder, parts.name.c_str(), W_OK, AT_EACCESS) != 0) return create_failure(errno);
  return std::nullopt;
}

// Creates a new file of a random name in `folder` that nobody else can have opened or
// linked: it did not exist, and a link in its place is not followed.
std::optional<KeyFileError> create_temporary(int folder, std::string& name, base::FileDescriptor& descriptor) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    uint8_t random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return create_failure(errno);
    name = ".key-";
    base::append_hex(name, random);
    descriptor = base::FileDescriptor{
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly)};
    if (descriptor.valid()) return std::nullopt;
    if (errno != EEXIST) return create_failure(errno);
  }
  return create_failure(EEXIST);
}

// Fills the new file and puts it in place: mode 0600 whatever the umask, contents
// flushed, then renamed onto the path.
std::optional<KeyFileError> fill_and_place(int folder, const std::string& temporary, base::FileDescriptor& file,
                                           const std::string& name, std::string_view contents) {
  if (::fchmod(file.get(), kOwnerOnly) != 0) return create_failure(errno);
  if (int error = base::write_fully(file.get(), contents); error != 0) return write_failure(error);
  if (::fsync(file.get()) != 0) return write_failure(errno);
  const int fd = file.release();
  if (::close(fd) != 0) return write_failure(errno);
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return create_failure(errno);
  return std::nullopt;
}

}  // namespace

std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents) {
  if (path.empty()) return create_failure(ENOENT);
  const PathParts parts = split_path(path);
  base::FileDescriptor folder;
  bool folder_flushable = false;
  if (auto error = open_folder(parts.folder, folder, folder_flushable)) return error;
  if (auto error = check_replaceable(folder.get(), parts)) return error;

  std::string temporary;
  base::FileDescriptor file;
  if (auto error = create_temporary(folder.get(), temporary, file)) return error;
  if (auto error = fill_and_place(folder.get(), temporary, file, parts.name, contents)) {
    (void)::unlinkat(folder.get(), temporary.c_str(), 0);  // nothing to add to the failure already reported
    return error;
  }
  // The rename is on the storage device only once the folder is. A file system that
  // cannot flush folders says EINVAL; there is nothing more to do then.
  if (folder_flushable && ::fsync(folder.get()) != 0 && errno != EINVAL) return write_failure(errno);
  return std::nullopt;
}

std::string key_file_error_message(const KeyFileError& error, std::string_view path) {
  std::string message;
  switch (error.failure) {
    case KeyFileFailure::create:
      message = "Couldn't create ";
      break;
    case KeyFileFailure::write:
      message = "Couldn't write to ";
      break;
  }
  message += path;
  message += ": ";
  message += base::os_error_text(error.error_number);
  message += '\n';
  return message;
}

}  // namespace rr::wallet
