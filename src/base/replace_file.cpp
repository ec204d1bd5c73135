#include "base/replace_file.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "base/posix_io.h"
#include "base/signal_hold.h"
#include "base/text.h"

namespace rr::base {
namespace {

// A file with no name in a folder, which the process can still link into it: without
// O_EXCL, which would make it unlinkable for good.
constexpr int kUnnamedFileFlags = O_WRONLY | O_TMPFILE | O_CLOEXEC;
// A file under a name that nobody else can have opened or linked: it did not exist,
// and a link in its place is not followed.
constexpr int kNamedFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The folder of a path, resolved as the path is: "." for a bare name.
std::filesystem::path folder_of(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder;
}

// Puts the new file at a name: `take` tries one and returns 0, or an errno (EEXIST for
// a name that is taken, when the next one is tried). Sets `name` only once the file is
// there.
std::optional<ReplaceError> take_free_name(const NewFile& new_file, std::string& name,
                                           const std::function<int(const std::string&)>& take) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate;
    if (int error = new_file.name(candidate); error != 0) return ReplaceError::name(error);
    const int error = take(candidate);
    if (error == 0) {
      name = std::move(candidate);
      return std::nullopt;
    }
    if (error != EEXIST) return ReplaceError::create(error);
  }
  return ReplaceError::create(EEXIST);
}

// Sets the new file's mode, writes `bytes` and flushes them to storage.
std::optional<ReplaceError> fill(int file, const NewFile& new_file, std::string_view bytes) {
  if (new_file.exact_mode && ::fchmod(file, new_file.mode) != 0) return ReplaceError::mode(errno);
  if (int error = write_fully(file, bytes); error != 0) return ReplaceError::write(error);
  if (::fsync(file) != 0) return ReplaceError::flush(errno);
  return std::nullopt;
}

// Closes the new file, which is at `name`; removes it from there when that fails.
std::optional<ReplaceError> close_named(const ReplacedPath& target, FileDescriptor& file, const std::string& name) {
  if (::close(file.release()) == 0) return std::nullopt;
  const ReplaceError failure = ReplaceError::close(errno);
  (void)::unlinkat(target.folder, name.c_str(), 0);  // nothing to add to the failure reported
  return failure;
}

// Closes the new file at `name` and renames it onto the path; removes it on failure.
std::optional<ReplaceError> close_and_rename(const ReplacedPath& target, FileDescriptor& file,
                                             const std::string& name) {
  if (auto failure = close_named(target, file, name)) return failure;
  if (::renameat(target.folder, name.c_str(), target.folder, target.path.c_str()) == 0) return std::nullopt;
  const ReplaceError failure = ReplaceError::rename(errno);
  (void)::unlinkat(target.folder, name.c_str(), 0);  // nothing to add to the failure reported
  return failure;
}

// Links the unnamed `file` at `name`: through its link in /proc, or by its descriptor
// where the process may (AT_EMPTY_PATH). Returns 0 or an errno; ENOENT when neither way
// is open to the process (no /proc, no right to link by descriptor), or when the
// folder is gone.
int link_unnamed(int file, int folder, const std::string& name) {
  const std::string own_link = "/proc/self/fd/" + std::to_string(file);
  if (::linkat(AT_FDCWD, own_link.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EPERM ? ENOENT : errno;
}

// Whether an error of opening an unnamed file says that the kernel or the file system
// cannot make one.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Replaces through a file that has no name until it is whole and flushed. It is then
// linked straight at the path; where something stands there, at a new name of its own
// just before the rename. Sets `unavailable` (with a failure) where the file system
// cannot make such a file or the process cannot link it; nothing is left behind then.
std::optional<ReplaceError> replace_through_unnamed(const ReplacedPath& target, const NewFile& new_file,
                                                    std::string_view bytes, bool& unavailable) {
  FileDescriptor file{::openat(target.folder, folder_of(target.path).c_str(), kUnnamedFileFlags, new_file.mode)};
  if (!file.valid()) {
    unavailable = unnamed_files_unsupported(errno);
    return ReplaceError::create(errno);
  }
  // A failure from here until it is linked leaves nothing: closing forgets the file.
  if (auto failure = fill(file.get(), new_file, bytes)) return failure;
  // Where nothing stands at the path, a kill leaves nothing there or the whole file,
  // and nothing beside it.
  const int error = link_unnamed(file.get(), target.folder, target.path);
  if (error == 0) return close_named(target, file, target.path);
  if (error != EEXIST) {
    unavailable = error == ENOENT;
    return ReplaceError::create(error);
  }
  // No system call links over a name: from this link to the rename, a kill leaves the
  // whole new file at its name.
  std::string name;
  auto link = [&](const std::string& candidate) { return link_unnamed(file.get(), target.folder, candidate); };
  if (auto failure = take_free_name(new_file, name, link)) {
    unavailable = *failure == ReplaceError::create(ENOENT);
    return failure;
  }
  return close_and_rename(target, file, name);
}

// Replaces through a new file that has its name from the start; removes it on every
// failure.
std::optional<ReplaceError> replace_through_named(const ReplacedPath& target, const NewFile& new_file,
                                                  std::string_view bytes) {
  std::string name;
  FileDescriptor file;
  auto create = [&](const std::string& candidate) {
    file = FileDescriptor{::openat(target.folder, candidate.c_str(), kNamedFileFlags, new_file.mode)};
    return file.valid() ? 0 : errno;
  };
  if (auto failure = take_free_name(new_file, name, create)) return failure;
  if (auto failure = fill(file.get(), new_file, bytes)) {
    (void)::unlinkat(target.folder, name.c_str(), 0);  // nothing to add to the failure reported
    return failure;
  }
  return close_and_rename(target, file, name);
}

}  // namespace

std::string replace_error_text(const ReplaceError& error) { return os_error_text(error.error_number); }

std::function<int(std::string&)> random_names(std::string prefix) {
  return [prefix = std::move(prefix)](std::string& name) {
    uint8_t random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno;
    name = prefix;
    append_hex(name, random);
    return 0;
  };
}

std::optional<ReplaceError> replace_file(const ReplacedPath& target, const NewFile& new_file, std::string_view bytes) {
  // A termination signal waits until the new file is at the path or removed, so that
  // no run ends leaving it behind.
  const TerminationSignalHold hold;
  bool unavailable = false;
  std::optional<ReplaceError> failure = replace_through_unnamed(target, new_file, bytes, unavailable);
  if (unavailable) failure = replace_through_named(target, new_file, bytes);
  if (failure || !target.flush_folder) return failure;
  // The rename is on the storage device only once the folder is.
  const int error = target.folder == AT_FDCWD ? flush_folder(folder_of(target.path)) : flush_folder(target.folder);
  if (error != 0) return ReplaceError::flush_folder(error);
  return std::nullopt;
}

}  // namespace rr::base
