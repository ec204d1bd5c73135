#pragma once
// Tests only: a folder of a scratch cache root, made and held open as the Hub client
// holds the cache's folders; removed with everything in it when the object goes.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "model/cache_folder.h"
#include "test_support/scratch_folder.h"

namespace rr::test_support {

class ScratchCacheFolder {
 public:
  explicit ScratchCacheFolder(const std::string& name = "blobs") : folder_(open(scratch_.path(), name)) {}

  [[nodiscard]] const model::CacheFolder& folder() const { return folder_; }
  /// The folder's path, below root().
  [[nodiscard]] const std::filesystem::path& path() const { return folder_.path(); }
  [[nodiscard]] const std::filesystem::path& root() const { return scratch_.path(); }

 private:
  static model::CacheFolder open(const std::filesystem::path& root, const std::string& name) {
    auto opened_root = model::CacheFolder::open_root(root, model::MissingFolder::leave);
    if (!std::holds_alternative<model::CacheFolder>(opened_root))
      throw std::runtime_error("cannot open " + root.string());
    auto opened = std::get<model::CacheFolder>(opened_root).open_folder(name);
    if (!std::holds_alternative<model::CacheFolder>(opened)) throw std::runtime_error("cannot make " + name);
    return std::move(std::get<model::CacheFolder>(opened));
  }

  ScratchFolder scratch_;
  model::CacheFolder folder_;
};

}  // namespace rr::test_support
