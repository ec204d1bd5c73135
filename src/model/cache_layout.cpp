#include "model/cache_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/replace_file.h"
#include "base/text.h"
#include "model/file_io.h"
#include "model/hub_home.h"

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
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
         && name.find('\0') == std::string_view::npos;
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

BlobPaths blob_paths(const fs::path& repository_folder, std::string_view entity_tag) {
  fs::path blob = repository_folder / "blobs" / entity_tag;
  fs::path part = blob;
  part.replace_extension("part");
  fs::path lock = blob;
  lock.replace_extension("lock");
  return {std::move(blob), std::move(part), std::move(lock)};
}

fs::path snapshot_path(const fs::path& repository_folder, std::string_view commit, std::string_view file_name) {
  return repository_folder / "snapshots" / commit / file_name;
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

bool exists_following_links(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<fs::path> cached_file(const fs::path& repository_folder, std::string_view file_name) {
  std::optional<std::string> commit = base::read_small_file(repository_folder / "refs" / "main");
  if (!commit || !is_safe_path_segment(*commit)) return std::nullopt;
  fs::path path = snapshot_path(repository_folder, *commit, file_name);
  if (!exists_following_links(path)) return std::nullopt;
  return path;
}

std::optional<HubError> link_snapshot(const fs::path& snapshot, const fs::path& blob) {
  std::error_code ignored;
  fs::create_directories(snapshot.parent_path(), ignored);
  if (exists_following_links(snapshot)) return std::nullopt;
  const fs::path target = relative_link_target(snapshot.parent_path(), blob);
  if (::symlink(target.c_str(), snapshot.c_str()) != 0) {
    // What stands there leads nowhere: a dangling link, which gives way to the right one.
    struct stat status {};
    if (errno != EEXIST || ::lstat(snapshot.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return io_error(errno);
    if (::unlink(snapshot.c_str()) != 0 && errno != ENOENT) return io_error(errno);
    if (::symlink(target.c_str(), snapshot.c_str()) != 0 && !(errno == EEXIST && exists_following_links(snapshot)))
      return io_error(errno);
  }
  return sync_directory(snapshot.parent_path());
}

std::optional<HubError> write_main_ref(const fs::path& repository_folder, std::string_view commit) {
  const fs::path refs = repository_folder / "refs";
  std::error_code error;
  fs::create_directories(refs, error);
  if (error) return io_error(error.value());
  // A new file renamed over refs/main: a reader sees the old commit or the new one,
  // and a link standing at refs/main is replaced, its target left as it was. The
  // name is this process's own, so a leftover of a crashed run is the only thing
  // that can stand there.
  const std::string temporary = (refs / (".main." + std::to_string(::getpid()) + ".tmp")).string();
  const base::NewFile new_file{[&temporary](std::string& name) {
                                 name = temporary;
                                 return 0;
                               },
                               true};
  if (auto failure = base::replace_file({AT_FDCWD, (refs / "main").string()}, new_file, base::trim(commit)))
    return io_error(failure->error_number);
  return std::nullopt;
}

}  // namespace rr::model
