#include "model/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "main/output.h"

namespace rr::model {

namespace fs = std::filesystem;

namespace {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

}  // namespace

std::variant<PartFile, HubError> PartFile::open(fs::path part_path, std::string expected_sha256) {
  FileDescriptor file{::open(part_path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC)};
  if (!file.valid()) file = FileDescriptor{::open(part_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (!file.valid()) return io_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return io_error(errno);
  return PartFile(std::move(part_path), std::move(file), static_cast<uint64_t>(status.st_size), std::move(expected_sha256));
}

PartFile::PartFile(fs::path path, FileDescriptor file, uint64_t length, std::string expected_sha256)
    : path_(std::move(path)), file_(std::move(file)), resume_offset_(length), expected_sha256_(lower_case(expected_sha256)) {
  buffer_.reserve(write_buffer_size);
  if (!expected_sha256_.empty()) {
    digest_.reset(EVP_MD_CTX_new());
    RR_ASSERT(digest_ != nullptr && EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) == 1);
  }
}

std::optional<HubError> PartFile::begin_body(long status, std::optional<uint64_t> range_start) {
  if (status == 206) {
    if (range_start != resume_offset_) return HubError{HubErrorKind::invalid_header, "Content-Range", {}, {}};
    return hash_bytes_on_disk();
  }
  if (::ftruncate(file_.get(), 0) != 0) return io_error(errno);
  return std::nullopt;
}

std::optional<HubError> PartFile::hash_bytes_on_disk() {
  if (!digest_) return std::nullopt;
  buffer_.resize(write_buffer_size);
  uint64_t hashed = 0;
  while (hashed < resume_offset_) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), resume_offset_ - hashed));
    const ssize_t got = ::pread(file_.get(), buffer_.data(), wanted, static_cast<off_t>(hashed));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return io_error(errno);
    if (got == 0) return HubError{HubErrorKind::corrupt_part_file, {}, {}, {}};  // shrank under us
    RR_ASSERT(EVP_DigestUpdate(digest_.get(), buffer_.data(), static_cast<size_t>(got)) == 1);
    hashed += static_cast<uint64_t>(got);
  }
  buffer_.clear();
  return std::nullopt;
}

std::optional<HubError> PartFile::flush() {
  const int error = out::write_fully(file_.get(), std::string_view(buffer_.data(), buffer_.size()));
  buffer_.clear();
  if (error != 0) return io_error(error);
  return std::nullopt;
}

std::optional<HubError> PartFile::append(std::span<const char> bytes) {
  if (digest_) RR_ASSERT(EVP_DigestUpdate(digest_.get(), bytes.data(), bytes.size()) == 1);
  if (buffer_.size() + bytes.size() > write_buffer_size) {
    if (auto error = flush()) return error;
  }
  if (bytes.size() >= write_buffer_size) {
    if (int error = out::write_fully(file_.get(), std::string_view(bytes.data(), bytes.size())); error != 0)
      return io_error(error);
    return std::nullopt;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return std::nullopt;
}

std::string PartFile::final_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  RR_ASSERT(EVP_DigestFinal_ex(digest_.get(), digest, &length) == 1);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::optional<HubError> PartFile::complete(uint64_t expected_size, std::string_view file_name, const fs::path& blob_path) {
  if (auto error = flush()) return error;
  struct stat status {};
  if (::fstat(file_.get(), &status) != 0) return io_error(errno);
  const auto length = static_cast<uint64_t>(status.st_size);
  if (length != expected_size) {
    return HubError{HubErrorKind::size_mismatch, std::string(file_name), std::to_string(expected_size),
                    std::to_string(length)};
  }
  if (digest_) {
    std::string actual = final_digest();
    if (actual != expected_sha256_) {
      ::unlink(path_.c_str());
      return HubError{HubErrorKind::checksum_mismatch, std::string(file_name), expected_sha256_, std::move(actual)};
    }
  }
  if (::close(file_.release()) != 0) return io_error(errno);
  if (::rename(path_.c_str(), blob_path.c_str()) != 0) return io_error(errno);
  return std::nullopt;
}

}  // namespace rr::model
