#pragma once
// Putting a whole file at a path at once: the bytes go to a new file in the same
// folder, which is flushed to storage and renamed onto the path, and then the folder
// is flushed too. A reader sees the old file or the new one, never a part, and a
// link at the path is replaced, not followed. Where the file system allows it, the
// new file has no name until it is whole, so that a crash or a kill leaves nothing.

#include <fcntl.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rr::base {

/// The steps of replace_file. A new file without a name is created, filled and
/// flushed before it is named; one with a name from the start is named first.
enum class ReplaceErrorKind {
  name,          // making the new file's name
  leftover,      // removing what a crashed run left at that name
  create,        // creating the new file, or linking it at its name
  mode,          // setting its mode whatever the umask
  write,         // writing the bytes
  flush,         // flushing the new file to storage (fsync)
  close,         // closing it
  rename,        // renaming it onto the path
  flush_folder,  // flushing the folder
};

/// The step that failed and its errno.
struct ReplaceError {
  [[nodiscard]] static constexpr ReplaceError name(int error_number) { return {ReplaceErrorKind::name, error_number}; }
  [[nodiscard]] static constexpr ReplaceError leftover(int error_number) {
    return {ReplaceErrorKind::leftover, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError create(int error_number) {
    return {ReplaceErrorKind::create, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError mode(int error_number) { return {ReplaceErrorKind::mode, error_number}; }
  [[nodiscard]] static constexpr ReplaceError write(int error_number) {
    return {ReplaceErrorKind::write, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError flush(int error_number) {
    return {ReplaceErrorKind::flush, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError close(int error_number) {
    return {ReplaceErrorKind::close, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError rename(int error_number) {
    return {ReplaceErrorKind::rename, error_number};
  }
  [[nodiscard]] static constexpr ReplaceError flush_folder(int error_number) {
    return {ReplaceErrorKind::flush_folder, error_number};
  }

  ReplaceErrorKind kind;
  int error_number;
  friend bool operator==(const ReplaceError&, const ReplaceError&) = default;
};

/// Names tried for the new file before giving up when each one is taken.
inline constexpr int kNameAttempts = 16;

/// The path to replace: `path` resolved against `folder`, a descriptor of the folder
/// that holds it, or AT_FDCWD for a path of the process (its folder is then opened
/// for the flush after the rename).
struct ReplacedPath {
  int folder = AT_FDCWD;
  std::string path;
  bool flush_folder = true;  // false for a folder descriptor that cannot be flushed (O_PATH)
};

/// How the new file is named and made.
struct NewFile {
  /// Sets its argument to a name for the new file, in the folder of the path and
  /// resolved as the path is; returns 0, or an errno.
  std::function<int(std::string&)> name;
  /// Whether the name is this process's own, so that a file standing there is a
  /// leftover of a crashed run and is removed first. Otherwise a name that is taken
  /// is replaced by the next one made, kNameAttempts names in all.
  bool own_name = false;
  mode_t mode = 0666;  // less the umask, unless exact_mode
  bool exact_mode = false;
};

/// Writes `bytes` to a new file made as `new_file` says, flushes it, renames it onto
/// `target.path` and flushes the folder. The new file is made without a name
/// (O_TMPFILE) and linked at its name just before the rename; where the file system or
/// the process cannot do that, it is made at its name (O_EXCL, O_NOFOLLOW). SIGINT,
/// SIGTERM, SIGHUP and SIGQUIT are held back in the calling thread meanwhile, and act
/// on return. Returns the step that failed first, or nothing; after a failure before
/// the rename no new file is left and what stood at the path stays as it was, and
/// after a failure of the folder flush the new file is at the path. `bytes` is read in
/// place, never copied.
[[nodiscard]] std::optional<ReplaceError> replace_file(const ReplacedPath& target, const NewFile& new_file,
                                                       std::string_view bytes);

}  // namespace rr::base
