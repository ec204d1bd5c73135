#pragma once
// The model cache on disk, shared with the Hub's other clients:
//   <root>/models--<owner>--<name>/blobs/<entity tag>            the content
//   <root>/models--<owner>--<name>/blobs/<entity tag>.part|.lock  download in progress, its lock
//   <root>/models--<owner>--<name>/snapshots/<commit>/<file>     relative link to the blob
//   <root>/models--<owner>--<name>/refs/main                     the last commit downloaded

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/hub_error.h"

namespace rr::model {

/// "models--" + the repository identifier with every "/" replaced by "--".
[[nodiscard]] std::string repository_folder_name(std::string_view repository);

/// True when `file_name` is relative and none of its "/"-separated segments is
/// empty, "." or "..", so that it stays below the snapshot directory.
[[nodiscard]] bool is_safe_file_name(std::string_view file_name);

/// True when `name` can name one directory entry of the cache: not empty, not "."
/// or "..", and without "/" or NUL.
[[nodiscard]] bool is_safe_path_segment(std::string_view name);

struct BlobPaths {
  std::filesystem::path blob;
  std::filesystem::path part;  // the blob path with its extension set to "part"
  std::filesystem::path lock;  // the blob path with its extension set to "lock"
};

/// The blob, part and lock paths of `entity_tag` in `repository_folder`.
[[nodiscard]] BlobPaths blob_paths(const std::filesystem::path& repository_folder, std::string_view entity_tag);

/// <repository folder>/snapshots/<commit>/<file name>
[[nodiscard]] std::filesystem::path snapshot_path(const std::filesystem::path& repository_folder,
                                                  std::string_view commit, std::string_view file_name);

/// `target` relative to the directory `from`: one ".." for every component of
/// `from` after the first that differs, then the rest of `target`.
[[nodiscard]] std::filesystem::path relative_link_target(const std::filesystem::path& from,
                                                         const std::filesystem::path& target);

/// The cached snapshot path of `file_name` under the commit that refs/main names,
/// when it exists (followed through links); reads the disk only. A refs/main that
/// is not a small regular file (see base::read_small_file) names no commit.
[[nodiscard]] std::optional<std::filesystem::path> cached_file(const std::filesystem::path& repository_folder,
                                                                std::string_view file_name);

/// Links `snapshot` to `blob` with a relative link unless what stands at `snapshot`
/// already leads somewhere (followed through links); a dangling link there is
/// replaced. Then flushes the snapshot folder to storage. Input/output failure when
/// the link cannot be made.
[[nodiscard]] std::optional<HubError> link_snapshot(const std::filesystem::path& snapshot,
                                                    const std::filesystem::path& blob);

/// Writes <repository folder>/refs/main: the commit, white space trimmed, no line
/// end, through a temporary file in refs/ that is flushed to storage and renamed
/// over it; then flushes refs/. Input/output failure when any step fails.
[[nodiscard]] std::optional<HubError> write_main_ref(const std::filesystem::path& repository_folder,
                                                     std::string_view commit);

/// Whether `path` exists, followed through links.
[[nodiscard]] bool exists_following_links(const std::filesystem::path& path);

}  // namespace rr::model
