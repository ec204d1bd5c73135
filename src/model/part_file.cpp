/*
 * Carries a download from a partly filled file to a finished blob. The order is open, begin_body
 * with the reply's status, append for the pieces, then complete; a file already whole goes
 * straight from open to complete. Bytes pass through the digest on arrival, then through a buffer
 * to the file, so length_ runs ahead of written_ by what is buffered. A null digest_ means that no
 * checksum is wanted, and the hashing steps are skipped.
 */
#include "model/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/internal_failure.h"
#include "base/posix_io.h"
#include "base/text.h"

namespace rr::model {

std::variant<PartFile, HubError> PartFile::open(const CacheFolder& folder, std::string part_name, Expected expected,
                                                WriteBehindSettings write_behind) {
  // With O_APPEND a write lands at the file's end, so resuming needs no seek, and after begin_body
  // empties the file the next write starts at 0.
  auto opened = open_cache_file(folder, part_name, O_RDWR | O_APPEND, StandingFile::own);
  if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
  base::FileDescriptor& file = std::get<base::FileDescriptor>(opened);
  struct stat status = {};
  if (::fstat(file.get(), &status) != 0) return HubError::io(errno);
  const auto length = static_cast<uint64_t>(status.st_size);
  // An equal length is accepted: that part is whole and only needs complete().
  if (length > expected.size) return HubError::corrupt_part_file();
  return PartFile(std::move(part_name), std::move(file), length, std::move(expected), write_behind);
}

PartFile::PartFile(std::string name, base::FileDescriptor file, uint64_t length, Expected expected,
                   WriteBehindSettings write_behind)
    : name_(std::move(name)),
      file_(std::move(file)),
      resume_offset_(length),
      expected_(std::move(expected)),
      length_(length),
      written_(length),
      write_behind_(write_behind, file_.get()) {
  // Writeback starts after the bytes an earlier run left.
  write_behind_.restart_at(length);
  // final_digest() is compared as text, so both sides must use lower case.
  expected_.sha256 = base::ascii_lower_case(expected_.sha256);
  buffer_.reserve(kWriteBufferSize);
  if (!expected_.sha256.empty()) {
    digest_.reset(EVP_MD_CTX_new());
    RR_ASSERT(digest_ != nullptr && EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) == 1);
  }
}

HubError PartFile::size_mismatch(std::string actual) const {
  return HubError::size_mismatch(expected_.file_name, expected_.size, std::move(actual));
}

std::optional<HubError> PartFile::begin_body(long status, std::optional<uint64_t> range_start) {
  if (status == 206) {
    // An absent range_start never equals the offset, so a 206 reply without a usable range is
    // refused too.
    if (range_start != resume_offset_) return HubError::invalid_header("Content-Range");
    body_begun_ = true;
    return hash_bytes_on_disk();
  }
  if (status != 200) return HubError::unexpected_status(expected_.file_name, status);
  if (::ftruncate(file_.get(), 0) != 0) return HubError::io(errno);
  body_begun_ = true;
  length_ = 0;
  written_ = 0;
  write_behind_.restart_at(0);
  return std::nullopt;
}

std::optional<HubError> PartFile::hash_bytes_on_disk() {
  if (!digest_) return std::nullopt;
  // Borrows the write buffer for reading. Nothing may be buffered yet, and the clear() below keeps
  // these bytes from being appended again.
  buffer_.resize(kWriteBufferSize);
  uint64_t hashed = 0;
  while (hashed < resume_offset_) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), resume_offset_ - hashed));
    const ssize_t got = ::pread(file_.get(), buffer_.data(), wanted, static_cast<off_t>(hashed));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HubError::io(errno);
    if (got == 0) return HubError::corrupt_part_file();  // shrank under us
    RR_ASSERT(EVP_DigestUpdate(digest_.get(), buffer_.data(), static_cast<size_t>(got)) == 1);
    hashed += static_cast<uint64_t>(got);
  }
  buffer_.clear();
  return std::nullopt;
}

std::optional<HubError> PartFile::write(std::string_view bytes) {
  if (int error = base::write_fully(file_.get(), bytes); error != 0) return HubError::io(error);
  written_ += bytes.size();
  if (int error = write_behind_.wrote_up_to(written_); error != 0) return HubError::io(error);
  return std::nullopt;
}

std::optional<HubError> PartFile::flush() {
  auto error = write(std::string_view(buffer_.data(), buffer_.size()));
  // Cleared even after a failure, when some bytes may already be in the file and a second write
  // would repeat them.
  buffer_.clear();
  return error;
}

std::optional<HubError> PartFile::append(std::span<const char> bytes) {
  // Cannot wrap below zero: open() refuses a longer file and length_ grows by at most the room.
  // With size 10, length_ 8 and 5 bytes arriving, room is 2; those 2 are kept and the result is
  // "more".
  const auto room = static_cast<size_t>(std::min<uint64_t>(expected_.size - length_, bytes.size()));
  const bool too_long = room < bytes.size();
  bytes = bytes.first(room);
  length_ += room;
  if (digest_) RR_ASSERT(EVP_DigestUpdate(digest_.get(), bytes.data(), bytes.size()) == 1);
  if (buffer_.size() + bytes.size() > kWriteBufferSize) {
    if (auto error = flush()) return error;
  }
  // The buffer is empty here: any content plus a piece this large exceeds the limit and was
  // flushed above, so order holds.
  if (bytes.size() >= kWriteBufferSize) {
    if (auto error = write(std::string_view(bytes.data(), bytes.size()))) return error;
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  if (!too_long) return std::nullopt;
  // The reply goes on past the size: keep the prefix for the next run, take no more.
  if (auto error = flush()) return error;
  return size_mismatch("more");
}

std::string PartFile::final_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  RR_ASSERT(EVP_DigestFinal_ex(digest_.get(), digest, &length) == 1);
  std::string hex;
  base::append_hex(hex, std::span<const uint8_t>(digest, length));
  return hex;
}

std::optional<HubError> PartFile::complete(const CacheFolder& folder, const std::string& blob_name) {
  if (auto error = flush()) return error;
  // Asks the file itself instead of trusting length_, so a change made from outside shows.
  struct stat status = {};
  if (::fstat(file_.get(), &status) != 0) return HubError::io(errno);
  // A name given to the file meanwhile would be a name of the blob's.
  if (!is_own_single_file(status))
    return HubError::io((folder.path() / name_).string() + ": another owner's, or with other names");
  const auto length = static_cast<uint64_t>(status.st_size);
  if (length != expected_.size) return size_mismatch(std::to_string(length));
  if (digest_) {
    if (!body_begun_) {
      if (auto error = hash_bytes_on_disk()) return error;
    }
    std::string actual = final_digest();
    if (actual != expected_.sha256) {
      ::unlinkat(folder.get(), name_.c_str(), 0);
      return HubError::checksum_mismatch(expected_.file_name, expected_.sha256, std::move(actual));
    }
  }
  // Storage comes before the rename, so the blob's name never stands for content still unwritten.
  if (::fdatasync(file_.get()) != 0) return HubError::io(errno);
  // Closed by hand because a destructor could not report the error; release() prevents a second
  // close.
  if (::close(file_.release()) != 0) return HubError::io(errno);
  if (::renameat(folder.get(), name_.c_str(), folder.get(), blob_name.c_str()) != 0) return HubError::io(errno);
  return folder.flush();
}

}  // namespace rr::model
