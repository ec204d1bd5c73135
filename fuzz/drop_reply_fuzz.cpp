// Reply bodies through both drop-service decoders, checked against a plain parse of
// the same text: a decoder either fails or yields exactly what the JSON holds, and a
// success body that names a field twice never decodes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drop/drop_reply.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto response = rr::drop::decode_drop_response(body);
  const auto error_reply = rr::drop::decode_error_reply(body);

  // The parsed document keeps only the last value of a repeated key, so the keys of
  // the outermost object, and whether each of its values is a string, are seen as the
  // parser meets them.
  using Event = nlohmann::json::parse_event_t;
  std::map<std::string, int> outer_keys;
  bool outer_value_not_string = false;
  const auto watch_outer_level = [&](int depth, Event event, nlohmann::json& parsed) {
    if (depth != 1) return true;
    if (event == Event::key) ++outer_keys[parsed.get<std::string>()];
    if ((event == Event::value && !parsed.is_string()) || event == Event::object_end || event == Event::array_end)
      outer_value_not_string = true;
    return true;
  };
  const nlohmann::json document = nlohmann::json::parse(body, watch_outer_level, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    FUZZ_CHECK(!response && !error_reply);
    return 0;
  }

  // A success body names each field once: a known key given twice never decodes,
  // whatever else the body holds.
  for (const char* key : {"monad_drop_transaction", "ririz77_drop_transaction", "address"})
    if (outer_keys[key] > 1) FUZZ_CHECK(!response);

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

  // An error reply is an object whose every value is a string, a repeated key's earlier
  // ones included; the last value of a key is the one kept.
  FUZZ_CHECK(error_reply.has_value() == (document.is_object() && !outer_value_not_string));
  if (error_reply) {
    FUZZ_CHECK(error_reply->size() == document.size());
    for (const auto& [key, value] : *error_reply) FUZZ_CHECK(document.at(key) == value);
  }
  return 0;
}
