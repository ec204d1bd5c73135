#pragma once
// The folders of the model cache, held open so that nothing below the cache root is
// reached through a path that a neighbour could swap, and the cache files opened in
// them without following links.
//
// Their failures are HubError's I/O kind. The blob lock and the part file above them
// have other kinds too: the lock lock_not_acquired, and the part file, which judges
// the reply as it is written, corrupt_part_file, invalid_header, unexpected_status,
// size_mismatch and checksum_mismatch. All are failures of fetching one file, which
// the Hub client returns unchanged and the user reads through HubError's one text.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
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

/// The system's folder flush, the one of a real run: cache_folder.cpp's
/// SystemFolderFlush, over base::flush_folder.
[[nodiscard]] FolderFlush& system_folder_flush();

/// The calls that open and make entries in a cache folder, in front of the system's
/// so that tests can answer as a network file system does in a race between nodes.
class EntryCalls {
 public:
  virtual ~EntryCalls() = default;
  /// As openat(2): a descriptor, or -1 with errno set.
  [[nodiscard]] virtual int open_at(int folder, const char* name, int flags, mode_t mode) = 0;
  /// As mkdirat(2): 0, or -1 with errno set.
  [[nodiscard]] virtual int make_folder_at(int folder, const char* name, mode_t mode) = 0;
};

/// The system's calls, the ones of a real run: cache_folder.cpp's SystemEntryCalls,
/// over openat and mkdirat.
[[nodiscard]] EntryCalls& system_entry_calls();

/// How often a step that a network file system may fail in a race (see open_folder
/// and open_cache_file) is tried before its failure counts.
inline constexpr int kRaceAttempts = 5;

/// What opening a folder does when it is missing.
enum class MissingFolder {
  make,   // makes it, then opens it
  leave,  // leaves it missing
};

/// A folder of the model cache, held open: every entry in it is reached through the
/// descriptor, so a folder that is swapped for a link once it is open is never
/// followed. Below the cache root, folders are opened only where no link stands.
/// Below the root, a folder that is gone (removed: another node's make undone, on a
/// network file system) when a make or an open in it says ENOENT is reached again
/// from its parent, as open_folder reaches it, and held instead by every holder of
/// it; the step is then tried again, kRaceAttempts times in all. A folder renamed
/// away is not gone, and is kept.
class CacheFolder {
 public:
  /// Opens the cache root `root`, following links (the root itself may be one), for
  /// reading, so that it can be flushed; a root its user may search but not read is
  /// opened only as a place to reach entries from, and is never flushed. When
  /// `missing` says make, makes it and its missing parents first (0777 less the
  /// file-creation mask), flushing each new folder's parent unless its user may not
  /// read it. Every folder reached from the root flushes through `flush`.
  /// Input/output failure when the root cannot be made or opened, or a flush fails
  /// (what was made stays). Every entry below the root is opened and made through
  /// `calls`.
  [[nodiscard]] static std::variant<CacheFolder, HubError> open_root(const std::filesystem::path& root,
                                                                     MissingFolder missing,
                                                                     FolderFlush& flush = system_folder_flush(),
                                                                     EntryCalls& calls = system_entry_calls());

  /// Opens the folder `name` (one path segment) in this one, never through a link;
  /// makes it first when it is missing (0777 less the file-creation mask) and then
  /// flushes this folder, so that the new folder survives a power loss. A folder made
  /// or found that is gone at the open after (another node's make undone, on a
  /// network file system) is looked for and made again, kRaceAttempts times in all.
  /// A make that says ENOENT because this folder is gone reaches this one again.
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

  /// After a step in this folder failed with `error_number`, before it is tried
  /// again: when the error is ENOENT and this folder, below the root, is gone (its
  /// descriptor has no links), reaches it again from its parent (see CacheFolder) and
  /// returns nothing. Otherwise the failure the step ends with: its own, or that of
  /// reaching the folder again (a link standing there is refused, as by open_folder).
  [[nodiscard]] std::optional<HubError> reach_again_if_gone(int error_number) const;

  /// The descriptor held now: valid until the folder is reached again.
  [[nodiscard]] int get() const { return held_->descriptor.get(); }
  /// The calls that open and make entries in this folder.
  [[nodiscard]] EntryCalls& calls() const { return *held_->calls; }
  /// The path the folder was opened at, for messages and for the paths handed out.
  [[nodiscard]] const std::filesystem::path& path() const { return held_->path; }

 private:
  enum class Access {
    flushable,
    place_only,  // a root opened only as a place (O_PATH)
  };
  // What the folder's holders and the folders below it share: reaching the folder
  // again replaces the descriptor for all of them, so that each const holder goes on
  // with the folder as it stands, not the removed one.
  struct Held {
    base::FileDescriptor descriptor;
    std::filesystem::path path;
    FolderFlush* flush;
    EntryCalls* calls;
    Access access;
    std::shared_ptr<Held> parent;  // none for the root, which is never reached again
    std::string name;              // in the parent
  };
  explicit CacheFolder(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  [[nodiscard]] CacheFolder child(base::FileDescriptor descriptor, const std::string& name) const;
  [[nodiscard]] bool link_failed_open(const std::string& name, int error_number) const;
  [[nodiscard]] HubError link_refused(const std::string& name) const;

  std::shared_ptr<Held> held_;
};

/// What an existing file at a cache file's name must be to be opened as it is.
enum class StandingFile {
  any,  // any regular file: one that is never written, as the lock
  own,  // one of the effective user's with no other name: one that is written
};

/// Whether `status` is a file of the effective user's with no other name, which no
/// one else can have written or can write through a name of theirs.
[[nodiscard]] bool is_own_single_file(const struct stat& status);

/// Opens the file `name` of `folder` for writing with `flags` (O_CREAT is added, mode
/// 0666 less the file-creation mask), never through a link: a symbolic link found
/// there, or with `standing` own a file with other names or of another owner, is
/// put aside (its name removed, what it leads to or its other names untouched) and a
/// new file made in its place. An open that says EEXIST (a network file system's
/// answer in a race), or ENOENT with the folder gone (reach_again_if_gone), is tried
/// again, kRaceAttempts times in all.
/// Input/output failure when it cannot be opened or created, when the name cannot
/// be removed (another user's, in a sticky folder), when something other than a
/// regular file (a folder, a FIFO, a device) stands there, or when a file put
/// aside is back at once; a FIFO is never waited on.
[[nodiscard]] std::variant<base::FileDescriptor, HubError> open_cache_file(const CacheFolder& folder,
                                                                           const std::string& name, int flags,
                                                                           StandingFile standing = StandingFile::any);

}  // namespace rr::model
