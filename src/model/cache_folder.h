#pragma once
// The folders of the model cache, held open so that nothing below the cache root is
// reached through a path that a neighbour could swap, and the cache files opened in
// them without following links.
//
// Their failures are HubError's I/O kind, as are those of the blob lock and the part
// file above them: each one reaches the user as that text, unchanged, so a disk error
// of their own would only be turned into it, one to one, at the client's boundary.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/posix_io.h"
#include "model/hub_error.h"

namespace rr::model {

/// The flush of a cache folder's entries to storage, in front of the system's so that
/// tests can see which folders are flushed, and when, and make a flush fail.
class FolderFlush {
 public:
  virtual ~FolderFlush() = default;
  /// Flushes the folder open at `folder`, reached at `path`. Returns 0 or an errno;
  /// a flush that the file system cannot do counts as done (base::flush_folder).
  [[nodiscard]] virtual int flush(int folder, const std::filesystem::path& path) = 0;
};

/// The system's folder flush (base::flush_folder).
[[nodiscard]] FolderFlush& system_folder_flush();

/// What opening a folder does when it is missing.
enum class MissingFolder {
  make,   // makes it, then opens it
  leave,  // leaves it missing
};

/// A folder of the model cache, held open: every entry in it is reached through the
/// descriptor, so a folder that is swapped for a link once it is open is never
/// followed. Below the cache root, folders are opened only where no link stands.
class CacheFolder {
 public:
  /// Opens the cache root `root`, following links (the root itself may be one), for
  /// reading, so that it can be flushed; a root its user may search but not read is
  /// opened only as a place to reach entries from, and is never flushed. When
  /// `missing` says make, makes it and its missing parents first (0777 less the
  /// file-creation mask), flushing each new folder's parent unless its user may not
  /// read it. Every folder reached from the root flushes through `flush`.
  /// Input/output failure when the root cannot be made or opened, or a flush fails
  /// (what was made stays).
  [[nodiscard]] static std::variant<CacheFolder, HubError> open_root(const std::filesystem::path& root,
                                                                     MissingFolder missing,
                                                                     FolderFlush& flush = system_folder_flush());

  /// Opens the folder `name` (one path segment) in this one, never through a link;
  /// makes it first when it is missing (0777 less the file-creation mask) and then
  /// flushes this folder, so that the new folder survives a power loss.
  /// Input/output failure naming it when a link stands there (whatever it leads to);
  /// otherwise the system's error when it can be neither made nor opened, or when
  /// the flush fails (the new folder stays).
  [[nodiscard]] std::variant<CacheFolder, HubError> open_folder(const std::string& name) const;

  /// As open_folder, but makes nothing: nothing when `name` is missing, is no folder
  /// or cannot be opened; the input/output failure only for a link there.
  [[nodiscard]] std::variant<std::optional<CacheFolder>, HubError> find_folder(const std::string& name) const;

  /// Whether `name` exists in this folder, followed through links.
  [[nodiscard]] bool has(const std::string& name) const;

  /// Flushes the folder's entries to storage (base::flush_folder's rule); does
  /// nothing for a root opened only as a place. Input/output failure when that fails.
  [[nodiscard]] std::optional<HubError> flush() const;

  [[nodiscard]] int get() const { return descriptor_.get(); }
  /// The path the folder was opened at, for messages and for the paths handed out.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  enum class Access {
    flushable,
    place_only,  // a root opened only as a place (O_PATH)
  };
  CacheFolder(base::FileDescriptor descriptor, std::filesystem::path path, FolderFlush& flush, Access access)
      : descriptor_(std::move(descriptor)), path_(std::move(path)), flush_(&flush), access_(access) {}
  [[nodiscard]] bool link_failed_open(const std::string& name, int error_number) const;
  [[nodiscard]] HubError link_refused(const std::string& name) const;

  base::FileDescriptor descriptor_;
  std::filesystem::path path_;
  FolderFlush* flush_;
  Access access_;
};

/// Opens the file `name` of `folder` for writing with `flags` (O_CREAT is added, mode
/// 0666 less the file-creation mask), never through a link: a link found there is
/// removed, not followed, and a new file made in its place. Input/output failure
/// when it cannot be opened or created, or when something other than a regular file
/// (a folder, a FIFO, a device) stands there; a FIFO is never waited on.
[[nodiscard]] std::variant<base::FileDescriptor, HubError> open_cache_file(const CacheFolder& folder,
                                                                           const std::string& name, int flags);

}  // namespace rr::model
