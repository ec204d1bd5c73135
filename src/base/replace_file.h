#pragma once
// Putting a whole file at a path at once: the bytes go to a new file in the same
// folder, which is flushed to storage and then linked at the path where nothing stands
// there, or renamed onto it, and then the folder is flushed too. A reader sees the old
// file or the new one, never a part, and a link at the path is replaced, not followed.
// Where the file system allows it, the new file has no name until it is whole, so
// that a crash or a kill leaves nothing beside the path (but in one short window, see
// replace_file).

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
  create,        // creating the new file, or linking it at the path or at its name
  mode,          // setting its mode whatever the umask
  write,         // writing the bytes
  flush,         // flushing the new file to storage (fsync)
  close,         // closing it
  rename,        // renaming it onto the path
  flush_folder,  // flushing the folder
};

/// The step that failed and its errno. Made only by the factory of its step.
struct ReplaceError {
  [[nodiscard]] static constexpr ReplaceError name(int error_number) { return {ReplaceErrorKind::name, error_number}; }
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

 private:
  constexpr ReplaceError(ReplaceErrorKind step, int step_error_number) : kind(step), error_number(step_error_number) {}
};

/// The system's text for the errno of the step that failed, as base::os_error_text
/// gives it ("No space left on device (os error 28)"), whatever the step: each caller
/// says in its own words which file it was putting where, and which steps it tells apart.
[[nodiscard]] std::string replace_error_text(const ReplaceError& error);

/// Names tried for the new file before giving up when each one is taken.
inline constexpr int kNameAttempts = 16;

/// The path to replace: `path` resolved against `folder`, a descriptor of the folder
/// that holds it, or AT_FDCWD for a path of the process (its folder is then opened
/// for the flush after the link or rename).
struct ReplacedPath {
  int folder = AT_FDCWD;
  std::string path;
  bool flush_folder = true;  // false for a folder descriptor that cannot be flushed (O_PATH)
};

/// How the new file is named and made.
struct NewFile {
  /// Sets its argument to a name for the new file, in the folder of the path and
  /// resolved as the path is; returns 0, or an errno. A name that is taken is left
  /// alone and replaced by the next one made, kNameAttempts names in all.
  std::function<int(std::string&)> name;
  mode_t mode = 0666;  // less the umask, unless exact_mode
  bool exact_mode = false;
};

/// A NewFile::name that makes `prefix` followed by 16 hexadecimal digits of 64 random
/// bits (getrandom), so that no other run, whatever its process id and PID namespace,
/// makes the same name but on purpose. Returns getrandom's errno when it fails.
[[nodiscard]] std::function<int(std::string&)> random_names(std::string prefix);

/// Writes `bytes` to a new file made as `new_file` says, flushes it,
/// puts it at `target.path` and flushes the folder.
/// The new file is made without a name (O_TMPFILE) and, once flushed, linked straight at the path;
/// where something stands there already (linkat says EEXIST, as no system call links over a name),
/// it is linked at a name of its own and at once renamed onto the path.
/// Where the file system or the process cannot make or link such a file,
/// it is made at its name (O_EXCL, O_NOFOLLOW), written, flushed and renamed onto the path.
/// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back in the calling thread meanwhile, and act on return.
/// `bytes` is read in place, never copied.
/// Returns the step that failed first, or nothing.
/// After a failure of any step but the folder flush,
/// no new file is left and what stood at the path stays as it was.
/// After a failure of the folder flush, the new file is at the path.
///
/// A kill that nothing can hold back (SIGKILL, a crash) leaves at the path
/// what stood there or the whole new file.
/// Beside the path it leaves:
/// nothing, where the new file was linked straight at the path;
/// the whole flushed new file at its own name, when it comes between that name's link and the rename;
/// on the named way, the new file at its name as far as it was written (empty, partly or wholly written).
/// No run removes such a file: a name is removed only by the run that made the file there.
[[nodiscard]] std::optional<ReplaceError> replace_file(const ReplacedPath& target, const NewFile& new_file,
                                                       std::string_view bytes);

}  // namespace rr::base
