/*
 * Formats one field as a libcurl header line, such as "Range: bytes=0-0".
 */
#include "hub/header_fields.h"

namespace rr::hub {

std::string request_header_line(const HeaderField& field) {
  if (field.value.empty()) return field.name + ";";
  return field.name + ": " + field.value;
}

}  // namespace rr::hub
