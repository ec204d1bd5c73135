// File names through the split-model pattern: a matching name yields shard names
// that match again with the same count and read back their own index.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "model/shard_names.h"

namespace {

// Pads to at least five digits: 7 gives "00007", while 123456 stays as it is. The size test keeps
// the unsigned subtraction from wrapping.
std::string padded(uint32_t number) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file_name(reinterpret_cast<const char*>(data), size);
  const auto result = rr::model::shard_file_names(file_name);
  const auto* names = std::get_if<rr::model::ShardFileNames>(&result);
  // Only a name ending in ".gguf" may be refused; any other must come back as an empty set of
  // names.
  if (names == nullptr) {
    FUZZ_CHECK(file_name.ends_with(".gguf"));
    return 0;
  }
  const uint32_t count = names->size();
  // Leaving here also keeps count - 1 below from wrapping.
  if (count == 0) return 0;
  FUZZ_CHECK(file_name.ends_with(".gguf") && file_name.find("-of-") != std::string_view::npos);

  // First, middle and last: a count of 5 tries positions 0, 2 and 4, whose names carry the
  // one-based numbers 1, 3 and 5.
  for (uint32_t position : {uint32_t{0}, count / 2, count - 1}) {
    const std::string name = (*names)[position];
    FUZZ_CHECK(name.ends_with("-" + padded(position + 1) + "-of-" + padded(count) + ".gguf"));
    const auto again = rr::model::shard_file_names(name);
    const auto* again_names = std::get_if<rr::model::ShardFileNames>(&again);
    FUZZ_CHECK(again_names != nullptr && again_names->size() == count && (*again_names)[position] == name);
  }
  return 0;
}
