#pragma once
// POSIX file helpers for the model cache: cache files opened without following
// links, and directory flushes.

#include <filesystem>
#include <optional>
#include <variant>

#include "base/posix_io.h"
#include "model/hub_error.h"

namespace rr::model {

/// Opens the cache file at `path` for writing with `flags` (O_CREAT is added, mode
/// 0666 less the file-creation mask), never through a link: a link found at `path`
/// is removed, not followed, and a new file made in its place. Input/output failure
/// when it cannot be opened or created, or when something other than a regular
/// file (a folder, a FIFO, a device) stands at `path`; a FIFO is never waited on.
[[nodiscard]] std::variant<base::FileDescriptor, HubError> open_cache_file(const std::filesystem::path& path, int flags);

/// Flushes the entries of the folder `path` to storage, so that a rename or a new
/// link in it survives a power loss. Input/output failure when it cannot be.
[[nodiscard]] std::optional<HubError> sync_directory(const std::filesystem::path& path);

}  // namespace rr::model
