#include "model/shard_names.h"

#include "base/internal_failure.h"
#include "base/text.h"

namespace rr::model {
namespace {

std::string zero_padded(uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

// The start of the run of ASCII digits that ends at `end` (== end when none).
size_t digit_run_start(std::string_view text, size_t end) {
  size_t start = end;
  while (start > 0 && base::is_ascii_digit(text[start - 1])) --start;
  return start;
}

}  // namespace

std::string ShardFileNames::operator[](uint32_t position) const {
  RR_ASSERT(position < count_);
  return base_ + "-" + zero_padded(position + 1) + "-of-" + zero_padded(count_) + ".gguf";
}

// The pattern is anchored at the end and every piece after the first group is
// delimited by non-digits, so matching backwards from the end finds the only
// possible match, which is the one a backtracking engine's greedy first group finds.
std::variant<ShardFileNames, ShardCountTooLarge> shard_file_names(std::string_view name) {
  constexpr std::string_view kSuffix = ".gguf";
  constexpr std::string_view kOf = "-of-";
  if (!name.ends_with(kSuffix)) return ShardFileNames{};
  const size_t count_end = name.size() - kSuffix.size();
  const size_t count_start = digit_run_start(name, count_end);
  if (count_start == count_end || !name.substr(0, count_start).ends_with(kOf)) return ShardFileNames{};
  const size_t index_end = count_start - kOf.size();
  const size_t index_start = digit_run_start(name, index_end);
  if (index_start == index_end || index_start == 0 || name[index_start - 1] != '-') return ShardFileNames{};
  const std::string_view base = name.substr(0, index_start - 1);
  if (base.find('\n') != std::string_view::npos) return ShardFileNames{};

  uint64_t count = 0;
  for (char digit : name.substr(count_start, count_end - count_start)) {
    count = count * 10 + static_cast<uint64_t>(digit - '0');
    if (count > UINT32_MAX) return ShardCountTooLarge{};
  }
  return ShardFileNames{std::string(base), static_cast<uint32_t>(count)};
}

}  // namespace rr::model
