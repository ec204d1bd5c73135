// Reply bodies through both drop-service decoders, checked against a plain parse of
// the same text: a decoder either fails or yields exactly what the JSON holds.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drop/drop_reply.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto response = rr::drop::decode_drop_response(body);
  const auto error_reply = rr::drop::decode_error_reply(body);

  const nlohmann::json document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    FUZZ_CHECK(!response && !error_reply);
    return 0;
  }

  if (response) {
    if (document.is_array()) {
      FUZZ_CHECK(document.size() == 3);
      FUZZ_CHECK(document[0] == response->monad_drop_transaction);
      FUZZ_CHECK(document[1] == response->ririz77_drop_transaction);
      FUZZ_CHECK(document[2] == response->address);
    } else {
      FUZZ_CHECK(document.is_object());
      FUZZ_CHECK(document.value("monad_drop_transaction", nlohmann::json()) == response->monad_drop_transaction);
      FUZZ_CHECK(document.value("ririz77_drop_transaction", nlohmann::json()) == response->ririz77_drop_transaction);
      FUZZ_CHECK(document.value("address", nlohmann::json()) == response->address);
    }
  }

  bool object_of_strings = document.is_object();
  if (object_of_strings)
    for (const auto& [key, value] : document.items()) object_of_strings = object_of_strings && value.is_string();
  FUZZ_CHECK(error_reply.has_value() == object_of_strings);
  if (error_reply) {
    FUZZ_CHECK(error_reply->size() == document.size());
    for (const auto& [key, value] : *error_reply) FUZZ_CHECK(document.at(key) == value);
  }
  return 0;
}
