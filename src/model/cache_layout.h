#pragma once
// The model cache on disk, shared with the Hub's other clients:
//   <root>/models--<owner>--<name>/blobs/<entity tag>            the content
//   <root>/models--<owner>--<name>/blobs/<entity tag>.part|.lock  download in progress, its lock
//   <root>/models--<owner>--<name>/snapshots/<commit>/<file>     relative link to the blob
//   <root>/models--<owner>--<name>/refs/main                     the last commit downloaded
// The root may be a link and is followed; every folder below it is held open and
// entered only where no link stands, so a neighbour who plants or swaps in a link
// never leads a write outside the cache.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/cache_folder.h"
#include "model/hub_error.h"

namespace rr::model {

/// "models--" + the repository identifier with every "/" replaced by "--".
[[nodiscard]] std::string repository_folder_name(std::string_view repository);

/// True when `file_name` is relative and none of its "/"-separated segments is
/// empty, "." or "..", so that it stays below the snapshot folder.
[[nodiscard]] bool is_safe_file_name(std::string_view file_name);

/// True when `name` can name one entry of a cache folder: not empty, not "."
/// or "..", and without "/" or NUL.
[[nodiscard]] bool is_safe_path_segment(std::string_view name);

struct BlobNames {
  std::string blob;  // the entity tag
  std::string part;  // the blob's name with its extension set to "part"
  std::string lock;  // the blob's name with its extension set to "lock"
};

/// The names in blobs/ of the blob, part and lock files of `entity_tag`.
[[nodiscard]] BlobNames blob_names(std::string_view entity_tag);

/// `target` relative to the folder `from`: one ".." for every component of
/// `from` after the first that differs, then the rest of `target`.
[[nodiscard]] std::filesystem::path relative_link_target(const std::filesystem::path& from,
                                                         const std::filesystem::path& target);

/// The cached snapshot path of `file_name` (a safe file name) in the repository
/// folder named `repository` of the cache root `root`, when refs/main names a commit
/// under which it exists (followed through links); reads the disk only. Every folder
/// below the root is opened without following a link, and refs/main is read only
/// when it is a small regular file (see base::read_small_file_at). Nothing when
/// anything on the way is missing or unusable; input/output failure naming it when
/// a link stands in place of one of the folders.
[[nodiscard]] std::variant<std::optional<std::filesystem::path>, HubError> cached_file(const CacheFolder& root,
                                                                                       const std::string& repository,
                                                                                       std::string_view file_name);

/// Where a snapshot link is: its folder, held open, and its name there.
struct SnapshotEntry {
  CacheFolder folder;
  std::string name;
};

/// Links snapshots/<commit>/<file name> of `repository` to blobs/<entity tag> with a
/// relative link unless what stands there already leads somewhere (followed through
/// links); a dangling link there is replaced. The folders on the way are made when
/// missing, each flushed in its parent, and never entered through a link. Then
/// flushes the link's folder to storage. Input/output failure when a folder cannot be made or opened (naming a
/// link found in its place) or the link cannot be made.
[[nodiscard]] std::variant<SnapshotEntry, HubError> link_snapshot(const CacheFolder& repository,
                                                                  const std::string& commit, std::string_view file_name,
                                                                  std::string_view entity_tag);

/// Writes refs/main of `repository`: the commit, white space trimmed, no line end,
/// through a new file in refs/ that is flushed to storage and linked at refs/main, or
/// renamed over what stands there (base::replace_file); then flushes refs/. No other
/// file in refs/ is ever removed or written. refs/ is made when missing (and flushed
/// in the repository folder) and never entered through a link.
/// Input/output failure when any step fails.
[[nodiscard]] std::optional<HubError> write_main_ref(const CacheFolder& repository, std::string_view commit);

}  // namespace rr::model
