#pragma once
// A download on its way into the cache: blobs/<entity tag>.part, appended to as the
// body arrives and moved to the blob path only when it is whole. After a crash the
// file always holds a prefix of the content, which the next download resumes from.

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/file_io.h"
#include "model/hub_error.h"

namespace rr::model {

class PartFile {
 public:
  /// Bytes gathered before one write to the file; memory stays at this much
  /// whatever the file's size.
  static constexpr size_t write_buffer_size = size_t{1} << 20;

  /// Opens `part_path` for appending, creating it empty when it cannot be opened.
  /// `expected_sha256` (64 hexadecimal digits, or empty for none) is what the whole
  /// content must hash to. Input/output failure when it can be neither opened nor created.
  [[nodiscard]] static std::variant<PartFile, HubError> open(std::filesystem::path part_path,
                                                             std::string expected_sha256);

  /// The bytes already on disk: where the download resumes.
  [[nodiscard]] uint64_t resume_offset() const { return resume_offset_; }

  /// Prepares for the body of a reply with `status` and Content-Range start
  /// `range_start`. A 206 reply continues after the bytes on disk, which are hashed
  /// first; it must start exactly there (invalid header "Content-Range" otherwise).
  /// Any other status carries the content from its first byte, so the file is emptied.
  [[nodiscard]] std::optional<HubError> begin_body(long status, std::optional<uint64_t> range_start);

  /// Appends body bytes (buffered). Input/output failure on a failed write.
  [[nodiscard]] std::optional<HubError> append(std::span<const char> bytes);

  /// Writes the buffered bytes to the file, so that a download that breaks off
  /// keeps all it received for the next run. Input/output failure on a failed write.
  [[nodiscard]] std::optional<HubError> flush();

  /// Writes what is buffered, then checks that the file holds `expected_size` bytes
  /// (size mismatch naming `file_name` otherwise; the part file stays for the next
  /// run) and, when a digest is expected, that it matches (checksum mismatch; the
  /// part file is deleted). Then renames it to `blob_path`, replacing any blob there.
  [[nodiscard]] std::optional<HubError> complete(uint64_t expected_size, std::string_view file_name,
                                                 const std::filesystem::path& blob_path);

 private:
  PartFile(std::filesystem::path path, FileDescriptor file, uint64_t length, std::string expected_sha256);
  [[nodiscard]] std::optional<HubError> hash_bytes_on_disk();
  [[nodiscard]] std::string final_digest();

  struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };

  std::filesystem::path path_;
  FileDescriptor file_;
  uint64_t resume_offset_;
  std::string expected_sha256_;
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest_;
  std::vector<char> buffer_;
};

}  // namespace rr::model
