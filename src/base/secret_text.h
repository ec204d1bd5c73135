#pragma once
// Secret text (a recovery phrase, a drop code and the request URL that holds it, a key
// line) whose bytes are overwritten with zeros before its memory is handed back: when
// it grows, is wiped on purpose or goes.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/secret_pages.h"
#include "base/wiping_allocator.h"

namespace rr::base {

/// Text in one block of memory that only a WipingAllocator over `Underlying` hands
/// out and takes back, so no copy is left unwiped, whatever the text's growth.
/// It is never copied; moving hands the block over and leaves the source empty.
/// `Underlying` is a parameter for the memory tests alone: the program's text is
/// SecretText, on secret pages; secret_text_test puts an InspectingAllocator
/// beneath, to see each block as it comes back.
template <typename Underlying>
class BasicSecretText {
 public:
  BasicSecretText() = default;
  BasicSecretText(const BasicSecretText&) = delete;
  BasicSecretText& operator=(const BasicSecretText&) = delete;
  BasicSecretText(BasicSecretText&&) noexcept = default;
  BasicSecretText& operator=(BasicSecretText&&) noexcept = default;
  ~BasicSecretText() = default;

  /// A secret copy of `text`.
  [[nodiscard]] static BasicSecretText copy_of(std::string_view text) {
    BasicSecretText copy;
    copy.append(text);
    return copy;
  }

  void append(std::string_view more) {
    if (!bytes_.empty()) bytes_.pop_back();
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    bytes_.push_back('\0');
  }
  [[nodiscard]] std::string_view view() const {
    return bytes_.empty() ? std::string_view() : std::string_view(bytes_.data(), bytes_.size() - 1);
  }
  /// The text followed by a NUL byte, for a C interface.
  [[nodiscard]] const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }

  /// Empties the text and hands its block back, wiped.
  void wipe() { Bytes().swap(bytes_); }

 private:
  // The text and one NUL byte after it, once there is any text.
  using Bytes = std::vector<char, WipingAllocator<char, Underlying>>;
  Bytes bytes_;
};

/// Secret text on secret pages (base/secret_pages.h): locked in memory where the limit
/// allows, left out of core dumps.
using SecretText = BasicSecretText<SecretPageAllocator<char>>;

}  // namespace rr::base
