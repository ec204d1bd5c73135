// Argument vectors (elements separated by NUL bytes) through the command-line core:
// every vector must give Args or a complete printout with the right stream and
// status, and styling must add escapes and nothing else.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_check.h"

namespace {

std::string strip_escapes(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      FUZZ_CHECK(i != std::string_view::npos);
      continue;
    }
    plain += text[i];
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> argv;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    argv.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  using namespace rr::cli;
  const CommandLineOutcome plain = interpret_command_line(argv, Styling{});
  const CommandLineOutcome styled = interpret_command_line(argv, Styling{true, true});
  FUZZ_CHECK(plain.index() == styled.index());
  if (const auto* printout = std::get_if<Printout>(&plain)) {
    const auto& styled_printout = std::get<Printout>(styled);
    FUZZ_CHECK(!printout->text.empty() && printout->text.back() == '\n');
    // Arguments are echoed as typed, so only inputs without escapes of their own can be compared.
    if (input.find('\x1b') == std::string_view::npos) FUZZ_CHECK(strip_escapes(styled_printout.text) == printout->text);
    if (printout->exit_status == 0) {
      FUZZ_CHECK(printout->stream == Stream::standard_output);
    } else {
      FUZZ_CHECK(printout->exit_status == 2 && printout->stream == Stream::standard_error);
      FUZZ_CHECK(printout->text.starts_with("error: "));
      FUZZ_CHECK(printout->text.ends_with("\nFor more information, try '--help'.\n"));
    }
  }
  return 0;
}
