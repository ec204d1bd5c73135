# Turns the word list file WORDS (one word per line) into the C++ source OUTPUT that
# defines rr::wallet::kWordList. Run with cmake -P at build time.
file(STRINGS "${WORDS}" words)
list(LENGTH words count)
if(NOT count EQUAL 2048)
  message(FATAL_ERROR "${WORDS}: ${count} words, expected 2048")
endif()
set(body "")
foreach(word IN LISTS words)
  if(NOT word MATCHES "^[a-z]+$")
    message(FATAL_ERROR "${WORDS}: unexpected line '${word}'")
  endif()
  string(APPEND body "    \"${word}\",\n")
endforeach()
file(WRITE "${OUTPUT}" "// Generated from ${WORDS} by word_list_table.cmake; do not edit.
#include \"wallet/word_list.h\"

namespace rr::wallet {

constinit const std::array<std::string_view, kWordListSize> kWordList = {
${body}};

}  // namespace rr::wallet
")
