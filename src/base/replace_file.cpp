#include "base/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/posix_io.h"

namespace rr::base {
namespace {

constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Creates the new file under a name that nobody else can have opened or linked: it
// did not exist, and a link in its place is not followed.
std::optional<ReplaceFailure> create_new_file(int folder, const NewFile& new_file, std::string& name,
                                              FileDescriptor& file) {
  const int attempts = new_file.own_name ? 1 : kNameAttempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (int error = new_file.name(name); error != 0) return ReplaceFailure{ReplaceStep::name, error};
    if (new_file.own_name && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
      return ReplaceFailure{ReplaceStep::leftover, errno};
    file = FileDescriptor{::openat(folder, name.c_str(), kNewFileFlags, new_file.mode)};
    if (file.valid()) return std::nullopt;
    if (errno != EEXIST || new_file.own_name) return ReplaceFailure{ReplaceStep::create, errno};
  }
  return ReplaceFailure{ReplaceStep::create, EEXIST};
}

// Fills the new file, flushes and closes it, then renames it onto the path.
std::optional<ReplaceFailure> fill_and_place(const ReplacedPath& target, const NewFile& new_file,
                                             const std::string& name, FileDescriptor& file, std::string_view bytes) {
  if (new_file.exact_mode && ::fchmod(file.get(), new_file.mode) != 0) return ReplaceFailure{ReplaceStep::mode, errno};
  if (int error = write_fully(file.get(), bytes); error != 0) return ReplaceFailure{ReplaceStep::write, error};
  if (::fsync(file.get()) != 0) return ReplaceFailure{ReplaceStep::flush, errno};
  if (::close(file.release()) != 0) return ReplaceFailure{ReplaceStep::close, errno};
  if (::renameat(target.folder, name.c_str(), target.folder, target.path.c_str()) != 0)
    return ReplaceFailure{ReplaceStep::rename, errno};
  return std::nullopt;
}

// The folder of a path of the process: "." for a bare name.
std::filesystem::path folder_of(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder;
}

}  // namespace

std::optional<ReplaceFailure> replace_file(const ReplacedPath& target, const NewFile& new_file,
                                           std::string_view bytes) {
  std::string name;
  FileDescriptor file;
  if (auto failure = create_new_file(target.folder, new_file, name, file)) return failure;
  if (auto failure = fill_and_place(target, new_file, name, file, bytes)) {
    (void)::unlinkat(target.folder, name.c_str(), 0);  // nothing to add to the failure already reported
    return failure;
  }
  if (!target.flush_folder) return std::nullopt;
  // The rename is on the storage device only once the folder is.
  const int error = target.folder == AT_FDCWD ? flush_folder(folder_of(target.path)) : flush_folder(target.folder);
  if (error != 0) return ReplaceFailure{ReplaceStep::flush_folder, error};
  return std::nullopt;
}

}  // namespace rr::base
