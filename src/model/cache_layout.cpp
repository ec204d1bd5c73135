#include "model/cache_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "base/posix_io.h"
#include "base/replace_file.h"
#include "base/text.h"

namespace rr::model {

namespace fs = std::filesystem;

std::string repository_folder_name(std::string_view repository) {
  std::string name = "models--";
  for (char c : repository) {
    if (c == '/')
      name += "--";
    else
      name += c;
  }
  return name;
}

bool is_safe_path_segment(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool is_safe_file_name(std::string_view file_name) {
  if (file_name.starts_with('/')) return false;
  while (true) {
    const size_t slash = file_name.find('/');
    if (!is_safe_path_segment(file_name.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    file_name.remove_prefix(slash + 1);
  }
}

BlobNames blob_names(std::string_view entity_tag) {
  fs::path part(entity_tag);
  part.replace_extension("part");
  fs::path lock(entity_tag);
  lock.replace_extension("lock");
  return {std::string(entity_tag), part.string(), lock.string()};
}

fs::path relative_link_target(const fs::path& from, const fs::path& target) {
  auto from_at = from.begin();
  auto target_at = target.begin();
  while (from_at != from.end() && target_at != target.end() && *from_at == *target_at) {
    ++from_at;
    ++target_at;
  }
  fs::path relative;
  for (; from_at != from.end(); ++from_at) relative /= "..";
  for (; target_at != target.end(); ++target_at) relative /= *target_at;
  return relative;
}

namespace {

// Where the snapshot link of `file_name` (a safe file name) under `commit` is: the
// folders from the repository folder down to it, and its name in the last one.
struct SnapshotPlace {
  std::vector<std::string> folders;
  std::string name;
};

SnapshotPlace snapshot_place(const std::string& commit, std::string_view file_name) {
  SnapshotPlace place{{"snapshots", commit}, {}};
  for (size_t slash; (slash = file_name.find('/')) != std::string_view::npos; file_name.remove_prefix(slash + 1))
    place.folders.emplace_back(file_name.substr(0, slash));
  place.name = file_name;
  return place;
}

// The folder at `names` below `from`, each entered without following a link; a
// missing one is made, or left missing: nothing then.
std::variant<std::optional<CacheFolder>, HubError> descend(const CacheFolder& from, std::span<const std::string> names,
                                                           MissingFolder missing) {
  std::optional<CacheFolder> reached;
  for (const std::string& name : names) {
    const CacheFolder& at = reached ? *reached : from;
    std::optional<CacheFolder> next;
    if (missing == MissingFolder::make) {
      auto opened = at.open_folder(name);
      if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
      next = std::move(std::get<CacheFolder>(opened));
    } else {
      auto found = at.find_folder(name);
      if (auto* error = std::get_if<HubError>(&found)) return std::move(*error);
      next = std::move(std::get<std::optional<CacheFolder>>(found));
      if (!next) return std::nullopt;
    }
    reached = std::move(next);
  }
  return reached;
}

}  // namespace

std::variant<std::optional<fs::path>, HubError> cached_file(const CacheFolder& root, const std::string& repository,
                                                            std::string_view file_name) {
  const std::string to_refs[] = {repository, "refs"};
  auto refs = descend(root, to_refs, MissingFolder::leave);
  if (auto* error = std::get_if<HubError>(&refs)) return std::move(*error);
  const std::optional<CacheFolder>& refs_folder = std::get<std::optional<CacheFolder>>(refs);
  if (!refs_folder) return std::nullopt;
  const std::optional<std::string> commit = base::read_small_file_at(refs_folder->get(), "main");
  if (!commit || !is_safe_path_segment(*commit)) return std::nullopt;

  SnapshotPlace place = snapshot_place(*commit, file_name);
  place.folders.insert(place.folders.begin(), repository);
  auto folder = descend(root, place.folders, MissingFolder::leave);
  if (auto* error = std::get_if<HubError>(&folder)) return std::move(*error);
  const std::optional<CacheFolder>& found = std::get<std::optional<CacheFolder>>(folder);
  if (!found || !found->has(place.name)) return std::nullopt;
  return found->path() / place.name;
}

std::variant<SnapshotEntry, HubError> link_snapshot(const CacheFolder& repository, const std::string& commit,
                                                    std::string_view file_name, std::string_view entity_tag) {
  SnapshotPlace place = snapshot_place(commit, file_name);
  auto made = descend(repository, place.folders, MissingFolder::make);
  if (auto* error = std::get_if<HubError>(&made)) return std::move(*error);
  SnapshotEntry entry{*std::move(std::get<std::optional<CacheFolder>>(made)), std::move(place.name)};
  const CacheFolder& folder = entry.folder;
  if (folder.has(entry.name)) return entry;

  fs::path from;
  for (const std::string& segment : place.folders) from /= segment;
  const fs::path target = relative_link_target(from, fs::path("blobs") / entity_tag);
  const char* link = entry.name.c_str();
  if (::symlinkat(target.c_str(), folder.get(), link) != 0) {
    // What stands there leads nowhere: a dangling link, which gives way to the right one.
    struct stat status = {};
    if (errno != EEXIST || ::fstatat(folder.get(), link, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
      return HubError::io(errno);
    if (::unlinkat(folder.get(), link, 0) != 0 && errno != ENOENT) return HubError::io(errno);
    if (::symlinkat(target.c_str(), folder.get(), link) != 0 && !(errno == EEXIST && folder.has(entry.name)))
      return HubError::io(errno);
  }
  if (auto error = folder.flush()) return *std::move(error);
  return entry;
}

std::optional<HubError> write_main_ref(const CacheFolder& repository, std::string_view commit) {
  auto opened = repository.open_folder("refs");
  if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
  const CacheFolder& refs = std::get<CacheFolder>(opened);
  // A new file linked at refs/main, or renamed over what stands there: a reader sees
  // the old commit or the new one, and a link standing at refs/main is replaced, its
  // target left as it was. The new file's name, when it needs one, is random: another
  // run's file in refs/ (whatever its process id, in whatever PID namespace) is never
  // taken nor removed.
  const base::NewFile new_file{.name = base::random_names(".main-")};
  if (auto failure = base::replace_file({.folder = refs.get(), .path = "main"}, new_file, base::trim(commit)))
    return HubError::io(base::replace_error_text(*failure));
  return std::nullopt;
}

}  // namespace rr::model
