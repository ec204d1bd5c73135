#pragma once
// The key file: the key text and a line feed, readable and writable by its owner only.

#include <optional>
#include <string>
#include <string_view>

namespace rr::wallet {

enum class KeyFileFailure {
  create,  // the path cannot take a new file: no folder, no permission, not a regular file, ...
  write,   // writing, flushing or closing the new file failed
};

struct KeyFileError {
  KeyFileFailure failure;
  int error_number;
};

/// Writes `contents` to a new file of this process's own, created with mode 0600 in
/// the folder of `path` and flushed to the storage device, then renamed onto `path`
/// (the folder flushed too). An existing regular file there, or a symbolic link, is
/// replaced, never written into or followed; one the user may not write is refused
/// (the error of that check). A folder at `path` is refused with EISDIR, and a FIFO,
/// device or socket with EEXIST, without being opened or changed. Returns the first
/// failure, or nothing; after a failure no new file is left, and what stood at `path`
/// stays as it was.
[[nodiscard]] std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents);

/// "Couldn't create <path>: <system error text>\n" or "Couldn't write to ...".
[[nodiscard]] std::string key_file_error_message(const KeyFileError& error, std::string_view path);

}  // namespace rr::wallet
