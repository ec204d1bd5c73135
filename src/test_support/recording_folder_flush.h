#pragma once
// Tests only: a FolderFlush that records each flush as text, the folder's path below
// a base folder and the names in it at that moment ("flush models--o--n: blobs refs"),
// and can fail one of them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/cache_folder.h"

namespace rr::test_support {

class RecordingFolderFlush final : public model::FolderFlush {
 public:
  explicit RecordingFolderFlush(std::filesystem::path base) : base_(std::move(base)) {}

  std::vector<std::string> calls;
  size_t failing_call = SIZE_MAX;  // the call, counted from 0, that returns `error`
  int error = 0;

  int flush(int, const std::filesystem::path& path) override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::string call = "flush " + path.lexically_relative(base_).string() + ":";
    for (const std::string& name : names) call += " " + name;
    calls.push_back(std::move(call));
    return calls.size() - 1 == failing_call ? error : 0;
  }

 private:
  std::filesystem::path base_;
};

}  // namespace rr::test_support
