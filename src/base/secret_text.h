#pragma once
// Secret text (a recovery phrase, a drop code, a key line) that overwrites its bytes
// with zeros when it goes out of scope or is wiped on purpose.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>

namespace rr::base {

/// Moving hands the buffer over and wipes whatever the source kept.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  SecretText& operator=(SecretText&& other) noexcept {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
    return *this;
  }
  ~SecretText() { wipe(); }

  /// A secret copy of `text`, made without any unwiped intermediate buffer.
  [[nodiscard]] static SecretText copy_of(std::string_view text) {
    SecretText copy;
    copy.reserve(text.size());
    copy.append(text);
    return copy;
  }

  /// Reserves room up front, so that appending never leaves an unwiped old buffer behind.
  void reserve(size_t capacity) { text_.reserve(capacity); }
  void append(std::string_view more) {
    if (text_.size() + more.size() > text_.capacity()) {
      // Grow by hand: the old buffer is wiped before it is released.
      std::string larger;
      larger.reserve(2 * (text_.size() + more.size()));
      larger = text_;
      wipe();
      text_ = std::move(larger);
    }
    text_ += more;
  }
  [[nodiscard]] std::string_view view() const { return text_; }

  /// Overwrites the whole buffer, including bytes past the current end, and empties it.
  void wipe() {
    OPENSSL_cleanse(text_.data(), text_.capacity());
    text_.clear();
  }

 private:
  std::string text_;
};

}  // namespace rr::base
