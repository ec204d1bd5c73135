#include "drop/drop_reply.h"

#include <array>
#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

namespace rr::drop {
namespace {

using json = nlohmann::json;

enum class Kind { string, object, array, other };

// Turns the parser's events into the few that the decoders tell apart, with the
// nesting depth at which each happens (0 for the outermost value). A decoder
// returns false to stop the parser at the first event that makes the body
// undecodable; nesting is only counted, never recursed into.
class Decoder : public nlohmann::json_sax<json> {
 public:
  bool null() override { return value(Kind::other, nullptr); }
  bool boolean(bool) override { return value(Kind::other, nullptr); }
  bool number_integer(number_integer_t) override { return value(Kind::other, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(Kind::other, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(Kind::other, nullptr); }
  bool binary(binary_t&) override { return value(Kind::other, nullptr); }
  bool string(string_t& text) override { return value(Kind::string, &text); }
  bool start_object(std::size_t) override { return value(Kind::object, nullptr); }
  bool start_array(std::size_t) override { return value(Kind::array, nullptr); }
  bool key(string_t& name) override { return accept_key(depth_, name); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // Runs the parser over the whole of `body`; true when it accepted the text and
  // the decoder every event.
  bool decode(std::string_view body) {
    return json::sax_parse(body.begin(), body.end(), this, json::input_format_t::json, /*strict=*/true,
                           /*ignore_comments=*/false) &&
           complete_;
  }

 protected:
  // A value begins at `depth`: a scalar, or the opening bracket of a container.
  // `text` is the unescaped string for Kind::string and null otherwise.
  virtual bool accept_value(std::size_t depth, Kind kind, std::string* text) = 0;
  virtual bool accept_key(std::size_t depth, std::string& name) = 0;
  // The outermost value has ended; true when it is complete.
  virtual bool accept_end() = 0;

 private:
  bool value(Kind kind, std::string* text) {
    if (!accept_value(depth_, kind, text)) return false;
    if (kind == Kind::object || kind == Kind::array) ++depth_;
    return true;
  }
  bool close() {
    if (--depth_ == 0) complete_ = accept_end();
    return true;
  }

  std::size_t depth_ = 0;
  bool complete_ = false;
};

class DropResponseDecoder final : public Decoder {
 public:
  DropResponse take() { return {std::move(fields_[0]), std::move(fields_[1]), std::move(fields_[2])}; }

 private:
  static constexpr std::array<std::string_view, 3> kKeys = {"monad_drop_transaction", "ririz77_drop_transaction",
                                                            "address"};
  static constexpr std::size_t kUnknownKey = kKeys.size();

  bool accept_value(std::size_t depth, Kind kind, std::string* text) override {
    if (depth == 0) {
      is_array_ = kind == Kind::array;
      return kind == Kind::object || kind == Kind::array;
    }
    if (depth > 1) return true;  // inside the value of an unknown key
    if (!is_array_ && field_ == kUnknownKey) return true;
    size_t field = is_array_ ? count_ : field_;
    if (kind != Kind::string || field == kKeys.size()) return false;
    fields_[field] = std::move(*text);
    ++count_;
    return true;
  }

  bool accept_key(std::size_t depth, std::string& name) override {
    if (depth != 1) return true;
    field_ = kUnknownKey;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
      if (name == kKeys[i]) field_ = i;
    if (field_ == kUnknownKey) return true;
    if (seen_[field_]) return false;
    seen_[field_] = true;
    return true;
  }

  // Each known key counts once (a repeat is refused), so three means all of them.
  bool accept_end() override { return count_ == kKeys.size(); }

  std::array<std::string, 3> fields_;
  std::array<bool, 3> seen_{};
  std::size_t field_ = kUnknownKey;  // the field of the object key just read
  std::size_t count_ = 0;            // fields filled so far
  bool is_array_ = false;
};

class ErrorReplyDecoder final : public Decoder {
 public:
  ErrorReply take() { return std::move(reply_); }

 private:
  bool accept_value(std::size_t depth, Kind kind, std::string* text) override {
    if (depth == 0) return kind == Kind::object;
    if (kind != Kind::string) return false;
    reply_.insert_or_assign(std::move(key_), std::move(*text));
    return true;
  }
  bool accept_key(std::size_t, std::string& name) override {
    key_ = std::move(name);
    return true;
  }
  bool accept_end() override { return true; }

  ErrorReply reply_;
  std::string key_;
};

}  // namespace

std::optional<DropResponse> decode_drop_response(std::string_view body) {
  DropResponseDecoder decoder;
  if (!decoder.decode(body)) return std::nullopt;
  return decoder.take();
}

std::optional<ErrorReply> decode_error_reply(std::string_view body) {
  ErrorReplyDecoder decoder;
  if (!decoder.decode(body)) return std::nullopt;
  return decoder.take();
}

}  // namespace rr::drop
