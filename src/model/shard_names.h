#pragma once
// The shard files of a split model: a name matching "^(.*)-\d+-of-(\d+)\.gguf$"
// (first group greedy, no line feed in it) stands for shards 1 to the count.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rr::model {

/// The shard file names "<base>-<index>-of-<count>.gguf", index and count
/// zero-padded to at least five digits, produced one at a time so that any count
/// fits in memory.
class ShardFileNames {
 public:
  ShardFileNames() = default;
  ShardFileNames(std::string base, uint32_t count) : base_(std::move(base)), count_(count) {}

  /// The number of shards; 0 for a name that does not match.
  [[nodiscard]] uint32_t size() const { return count_; }
  /// The name of shard `position` + 1; `position` must be below size().
  [[nodiscard]] std::string operator[](uint32_t position) const;

 private:
  std::string base_;
  uint32_t count_ = 0;
};

/// The shard count of a matching name does not fit in 32 bits. One way to fail,
/// carrying nothing: the model job that refuses the name owns its text.
struct ShardCountTooLarge {};

/// The shard names for `file_name`: empty when it does not match the pattern (or
/// the count is 0), ShardCountTooLarge when the count does not fit in 32 bits.
[[nodiscard]] std::variant<ShardFileNames, ShardCountTooLarge> shard_file_names(std::string_view file_name);

}  // namespace rr::model
