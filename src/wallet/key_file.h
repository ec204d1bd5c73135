#pragma once
// The key file: the key text and a line feed, readable and writable by its owner only.

#include <optional>
#include <string>
#include <string_view>

#include "base/replace_file.h"

namespace rr::wallet {

enum class KeyFileErrorKind {
  create,        // the path cannot take a new file: no folder, no permission, not a regular file, ...
  write,         // writing, flushing or closing the new file failed
  flush_folder,  // the new file is at the path, but its folder could not be flushed to storage
};

/// Made only by its factories.
struct KeyFileError {
  /// The path, or its folder, cannot take a new file, for the system error `error_number`.
  [[nodiscard]] static KeyFileError create(int error_number);
  /// Putting the new file in place failed at the step of `failure`: writing, flushing
  /// or closing it is a write failure, flushing the folder after the link or rename a
  /// failure of its own, and any other step a create failure.
  [[nodiscard]] static KeyFileError replace_failed(const base::ReplaceError& failure);

  KeyFileErrorKind kind;
  std::string system_error;  // the system's text for the error, as base::os_error_text gives it

 private:
  KeyFileError(KeyFileErrorKind error_kind, std::string system_error_text);
};

/// Writes `contents` to a new file of this process's own,
/// created with mode 0600 in the folder of `path` and flushed to the storage device,
/// then linked at `path` or renamed onto it (the folder flushed too), as base::replace_file says,
/// which also says what a kill can leave.
/// An existing regular file there is replaced, never written into;
/// one the user may not write is refused (the error of that check).
/// A symbolic link there is replaced, not followed, when it leads nowhere or to a regular file;
/// one that leads to a folder is refused with EISDIR;
/// one that leads to anything else, or through a descriptor link of /proc (as /dev/stdout does), with EEXIST.
/// A folder at `path` is refused with EISDIR, and a FIFO, device or socket with EEXIST.
/// What is refused is neither opened nor changed.
/// Returns the first failure, or nothing.
/// After a failure other than flush_folder, no new file is left and what stood at `path` stays as it was.
/// After flush_folder, the new key file is at `path` (the old one gone), though a power cut may still undo it.
[[nodiscard]] std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents);

/// "Couldn't create <path>: <system error text>\n", "Couldn't write to ...", or for a
/// folder flush "Couldn't flush the folder of <path>: <system error text>; the key may
/// not survive a power cut\n".
[[nodiscard]] std::string key_file_error_text(const KeyFileError& error, std::string_view path);

}  // namespace rr::wallet
