#include "wallet/key_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/output.h"

namespace rr::wallet {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::optional<KeyFileError> failure(KeyFileFailure kind) { return KeyFileError{kind, errno}; }

}  // namespace

std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents) {
  // Not truncated at open: the file is emptied only once nobody else can read it, and
  // the mode is set explicitly because the creation mode passes through the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return failure(KeyFileFailure::create);
  if (::fchmod(fd, kOwnerOnly) != 0 || ::ftruncate(fd, 0) != 0) {
    std::optional<KeyFileError> error = failure(KeyFileFailure::create);
    ::close(fd);
    return error;
  }
  if (int write_error = out::write_fully(fd, contents); write_error != 0) {
    ::close(fd);
    return KeyFileError{KeyFileFailure::write, write_error};
  }
  if (::close(fd) != 0) return failure(KeyFileFailure::write);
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
  message += out::os_error_text(error.error_number);
  message += '\n';
  return message;
}

}  // namespace rr::wallet
