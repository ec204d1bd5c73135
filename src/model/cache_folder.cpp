/*
 * Opens and makes a cache's folders and files by name, relative to held folder descriptors, and
 * does not follow links when opening below the root. open_root starts the chain; open_folder and
 * find_folder extend it with children that share the root's flush and call objects and keep their
 * parent alive. When a held folder has been removed, reach_again_if_gone reopens it through that
 * parent, and open_folder and open_cache_file then try again, within kRaceAttempts.
 */
#include "model/cache_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace rr::model {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFolderMode = 0777;  // less the file-creation mask

class SystemFolderFlush final : public FolderFlush {
 public:
  int flush(int folder, const std::filesystem::path&) override { return base::flush_folder(folder); }
};

class SystemEntryCalls final : public EntryCalls {
 public:
  int open_at(int folder, const char* name, int flags, mode_t mode) override {
    return ::openat(folder, name, flags, mode);
  }
  int make_folder_at(int folder, const char* name, mode_t mode) override { return ::mkdirat(folder, name, mode); }
};

bool is_link_at(int folder, const std::string& name) {
  struct stat status = {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// Makes `path` and its missing parents as std::filesystem::create_directories does,
// each new folder followed by a flush of its parent. A parent that its user may not
// read cannot be flushed, and is not.
std::optional<HubError> make_folders(const std::filesystem::path& path, FolderFlush& flush) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) == 0) return std::nullopt;  // a file there fails the open that follows
  if (errno != ENOENT) return HubError::io(errno);
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  // Parents come first: for a/b/c where only a exists, a/b is made and a is flushed, then c is
  // made and a/b is flushed. The recursion ends at a path that exists or at an error other than
  // ENOENT.
  if (auto error = make_folders(parent, flush)) return error;
  if (::mkdir(path.c_str(), kFolderMode) != 0) {
    // There already: made meanwhile by another process, which flushes it, or named
    // again by a trailing "/" or a "..".
    if (errno == EEXIST) return std::nullopt;
    return HubError::io(errno);
  }
  const base::FolderToFlush folder = base::open_folder_to_flush(parent);
  if (!folder.descriptor.valid()) return HubError::io(errno);
  if (!folder.flushable) return std::nullopt;
  if (int error = flush.flush(folder.descriptor.get(), parent); error != 0) return HubError::io(error);
  return std::nullopt;
}

}  // namespace

FolderFlush& system_folder_flush() {
  static SystemFolderFlush flush;
  return flush;
}

EntryCalls& system_entry_calls() {
  static SystemEntryCalls calls;
  return calls;
}

std::variant<CacheFolder, HubError> CacheFolder::open_root(const std::filesystem::path& root, MissingFolder missing,
                                                           FolderFlush& flush, EntryCalls& calls) {
  if (missing == MissingFolder::make) {
    if (auto error = make_folders(root, flush)) return *std::move(error);
  }
  base::FolderToFlush opened = base::open_folder_to_flush(root);
  if (!opened.descriptor.valid()) return HubError::io(errno);
  // `flush` and `calls` are kept as plain pointers and handed on to children, so both objects must
  // outlive the folders opened from this root. Without a parent, the root cannot be reached again
  // once it is removed.
  return CacheFolder(std::make_shared<Held>(Held{.descriptor = std::move(opened.descriptor),
                                                 .path = root,
                                                 .flush = &flush,
                                                 .calls = &calls,
                                                 .access = opened.flushable ? Access::flushable : Access::place_only,
                                                 .parent = nullptr,
                                                 .name = {}}));
}

// The descriptor comes from an open with kFolderFlags, whose O_RDONLY allows a flush, hence
// Access::flushable even under a place_only root.
CacheFolder CacheFolder::child(base::FileDescriptor descriptor, const std::string& name) const {
  return CacheFolder(std::make_shared<Held>(Held{.descriptor = std::move(descriptor),
                                                 .path = held_->path / name,
                                                 .flush = held_->flush,
                                                 .calls = held_->calls,
                                                 .access = Access::flushable,
                                                 .parent = held_,
                                                 .name = name}));
}

// With O_DIRECTORY, a link in place of the folder fails the open with ENOTDIR (ELOOP
// without it), as a file there does: a look at the entry tells which it is.
bool CacheFolder::link_failed_open(const std::string& name, int error_number) const {
  return (error_number == ENOTDIR || error_number == ELOOP) && is_link_at(get(), name);
}

HubError CacheFolder::link_refused(const std::string& name) const {
  return HubError::io((path() / name).string() + ": a symbolic link, not a folder");
}

std::optional<HubError> CacheFolder::reach_again_if_gone(int error_number) const {
  struct stat status = {};
  // A link count of 0 shows that this folder itself was removed, so another attempt can help.
  // Otherwise something else is missing and the error goes back at once: "missing/e.lock" in a
  // standing folder fails without a retry.
  if (error_number != ENOENT || !held_->parent || ::fstat(get(), &status) != 0 || status.st_nlink != 0)
    return HubError::io(error_number);
  auto reached = CacheFolder(held_->parent).open_folder(held_->name);
  if (auto* error = std::get_if<HubError>(&reached)) return std::move(*error);
  // Copies of this CacheFolder share the held state, and its children reach it as their parent, so
  // they too use the new descriptor from here on. open_folder may have had to make the folder
  // anew.
  held_->descriptor = std::move(std::get<CacheFolder>(reached).held_->descriptor);
  return std::nullopt;
}

std::variant<CacheFolder, HubError> CacheFolder::open_folder(const std::string& name) const {
  EntryCalls& entries = calls();
  base::FileDescriptor descriptor;
  for (int attempt = 1; attempt <= kRaceAttempts; ++attempt) {
    descriptor = base::FileDescriptor{entries.open_at(get(), name.c_str(), kFolderFlags, 0)};
    if (descriptor.valid() || errno != ENOENT) break;
    if (entries.make_folder_at(get(), name.c_str(), kFolderMode) == 0) {
      if (auto error = flush()) return *std::move(error);
    } else if (errno == ENOENT && attempt < kRaceAttempts) {
      if (auto failure = reach_again_if_gone(ENOENT)) return *std::move(failure);
      continue;
    } else if (errno != EEXIST) {
      return HubError::io(errno);
    }
    // Made or found, so missing now only where another node's make was undone.
    descriptor = base::FileDescriptor{entries.open_at(get(), name.c_str(), kFolderFlags, 0)};
    if (descriptor.valid() || errno != ENOENT) break;
  }
  if (descriptor.valid()) return child(std::move(descriptor), name);
  // Saved first, as the look at the entry in link_failed_open can overwrite errno.
  const int error = errno;
  if (link_failed_open(name, error)) return link_refused(name);
  return HubError::io(error);
}

// Makes nothing and does not retry; a failed open with no link at the name is answered as no
// folder.
std::variant<std::optional<CacheFolder>, HubError> CacheFolder::find_folder(const std::string& name) const {
  base::FileDescriptor descriptor{calls().open_at(get(), name.c_str(), kFolderFlags, 0)};
  if (descriptor.valid()) return child(std::move(descriptor), name);
  if (link_failed_open(name, errno)) return link_refused(name);
  return std::nullopt;
}

bool CacheFolder::has(const std::string& name) const {
  struct stat status = {};
  // Flag 0 follows a link, so a link that leads nowhere counts as absent.
  return ::fstatat(get(), name.c_str(), &status, 0) == 0;
}

std::optional<HubError> CacheFolder::flush() const {
  if (held_->access == Access::place_only) return std::nullopt;
  if (int error = held_->flush->flush(get(), path()); error != 0) return HubError::io(error);
  return std::nullopt;
}

bool is_own_single_file(const struct stat& status) { return status.st_nlink == 1 && status.st_uid == ::geteuid(); }

std::variant<base::FileDescriptor, HubError> open_cache_file(const CacheFolder& folder, const std::string& name,
                                                             int flags, StandingFile standing) {
  // O_NOFOLLOW makes a link at the name fail with ELOOP, and O_NONBLOCK keeps a FIFO there from
  // hanging the open. O_TRUNC in `flags` would take effect before the checks below see the file.
  constexpr int kAlways = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool put_aside = false;
  for (int attempt = 1;; ++attempt) {
    base::FileDescriptor file{folder.calls().open_at(folder.get(), name.c_str(), flags | kAlways, 0666)};
    const int open_error = file.valid() ? 0 : errno;
    // Without O_EXCL, EEXIST is no answer of POSIX; a network file system gives it
    // when another node makes the file at the same moment.
    if (open_error == EEXIST && attempt < kRaceAttempts) continue;
    if (open_error == ENOENT && attempt < kRaceAttempts) {
      if (auto failure = folder.reach_again_if_gone(ENOENT)) return *std::move(failure);
      continue;
    }
    struct stat status = {};
    if (file.valid() && ::fstat(file.get(), &status) != 0) return HubError::io(errno);
    // Unfit are a link and, with StandingFile::own, a regular file that has another owner or more
    // than one name. A file with one extra hard link has a count of 2, and writing to it would
    // change what the other name shows. StandingFile::any takes such a file as it stands.
    const bool unfit = file.valid()
                           ? S_ISREG(status.st_mode) && standing == StandingFile::own && !is_own_single_file(status)
                           : open_error == ELOOP && is_link_at(folder.get(), name);
    if (unfit && !put_aside) {
      // Removing the name leaves a link's target and a file's other names untouched, and the next
      // round can make a new file. ENOENT means that the name is gone already. It is done once, so
      // an unfit entry that comes back ends in an error.
      if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) return HubError::io(errno);
      put_aside = true;
      continue;
    }
    if (!file.valid()) return HubError::io(open_error);
    // A FIFO or device that opened is refused but left in place, as `unfit` covers only links and
    // regular files.
    if (!S_ISREG(status.st_mode)) return HubError::io((folder.path() / name).string() + ": not a regular file");
    if (unfit) return HubError::io((folder.path() / name).string() + ": another owner's, or with other names");
    return file;
  }
}

}  // namespace rr::model
