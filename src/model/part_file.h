#pragma once
// A download on its way into the cache: blobs/<entity tag>.part, appended to as the
// body arrives and moved to the blob path only when it is whole. After a crash the
// file always holds a prefix of the content, at most its announced size, which the
// next download resumes from.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <openssl/evp.h>

#include "model/cache_folder.h"
#include "model/hub_error.h"
#include "model/write_behind.h"

namespace rr::model {

class PartFile {
 public:
  /// Bytes gathered before one write to the file; memory stays at this much
  /// whatever the file's size.
  static constexpr size_t kWriteBufferSize = size_t{1} << 20;

  /// What the finished content must be: `size` bytes that hash to `sha256` (64
  /// hexadecimal digits, any case, or empty for no check). `file_name` names the
  /// file in failure texts.
  struct Expected {
    std::string file_name;
    uint64_t size = 0;
    std::string sha256;
  };

  /// Opens the file `part_name` of `folder` for appending, creating it empty when
  /// missing; a link there, or a file with other names or of another owner, is put
  /// aside for a new file, never written (see open_cache_file). Input/output failure
  /// when it can be neither opened nor created; corrupt part file when it already
  /// holds more than `expected.size` bytes.
  /// The body's bytes are written behind as they arrive (see WriteBehind), with
  /// `write_behind`.
  [[nodiscard]] static std::variant<PartFile, HubError> open(const CacheFolder& folder, std::string part_name,
                                                             Expected expected, WriteBehindSettings write_behind = {});

  /// The bytes already on disk: where the download resumes. When it is the whole
  /// size, complete() may be called at once, without any request.
  [[nodiscard]] uint64_t resume_offset() const { return resume_offset_; }

  /// Prepares for the body of a reply with `status` and Content-Range start
  /// `range_start`. A 206 reply continues after the bytes on disk, which are hashed
  /// first; it must start exactly there (invalid header "Content-Range" otherwise).
  /// A 200 reply carries the content from its first byte, so the file is emptied.
  /// Any other status is an unexpected reply naming it; the file stays untouched.
  [[nodiscard]] std::optional<HubError> begin_body(long status, std::optional<uint64_t> range_start);

  /// Appends body bytes (buffered). Bytes past the expected size are never kept:
  /// those up to it are written, and the result is a size mismatch "got more".
  /// Input/output failure on a failed write, or a failed writeback of the bytes
  /// written so far.
  [[nodiscard]] std::optional<HubError> append(std::span<const char> bytes);

  /// Writes the buffered bytes to the file, so that a download that breaks off
  /// keeps all it received for the next run. Input/output failure on a failed write.
  [[nodiscard]] std::optional<HubError> flush();

  /// Writes what is buffered, then checks that the file holds the expected size
  /// (size mismatch otherwise; the part file stays for the next run)
  /// and, when a digest is expected, that it matches (checksum mismatch; the part file is deleted);
  /// a file that got no body is hashed from disk.
  /// Input/output failure, the part file left for the next run to put aside,
  /// when it has been given another name meanwhile (or owner), which the blob would keep.
  /// Then flushes it to storage,
  /// renames it to `blob_name` in `folder` (the folder it was opened in), replacing any blob there,
  /// and flushes that folder, so that the blob survives a power loss.
  [[nodiscard]] std::optional<HubError> complete(const CacheFolder& folder, const std::string& blob_name);

 private:
  PartFile(std::string name, base::FileDescriptor file, uint64_t length, Expected expected,
           WriteBehindSettings write_behind);
  [[nodiscard]] std::optional<HubError> write(std::string_view bytes);
  [[nodiscard]] std::optional<HubError> hash_bytes_on_disk();
  [[nodiscard]] std::string final_digest();
  [[nodiscard]] HubError size_mismatch(std::string actual) const;

  struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };

  std::string name_;  // in the folder it was opened in
  base::FileDescriptor file_;
  uint64_t resume_offset_;
  Expected expected_;
  uint64_t length_;   // on disk and buffered
  uint64_t written_;  // on disk
  bool body_begun_ = false;
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest_;
  std::vector<char> buffer_;
  WriteBehind write_behind_;
};

}  // namespace rr::model
