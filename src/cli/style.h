#pragma once
// ANSI styling of the help, version and usage-error texts. The text is the same
// with or without styling; only escape sequences are added around pieces of it.

#include <optional>
#include <string>
#include <string_view>

namespace rr::cli {

/// The environment variables that decide styling, as read at start.
struct StyleEnvironment {
  std::optional<std::string> no_color{};
  std::optional<std::string> clicolor_force{};
  std::optional<std::string> clicolor{};
  std::optional<std::string> term{};
  std::optional<std::string> ci{};
};

[[nodiscard]] StyleEnvironment read_style_environment();

/// Whether a stream gets styling: NO_COLOR, then CLICOLOR_FORCE, then CLICOLOR=0,
/// then terminal detection, then TERM, CLICOLOR or CI.
[[nodiscard]] bool styling_wanted(const StyleEnvironment& environment, bool stream_is_terminal);

enum class Style { heading, literal, placeholder, error, invalid, valid };

/// Wraps pieces of text in the escape sequences of a style, or leaves them as they are.
class Painter {
 public:
  explicit Painter(bool enabled) : enabled_(enabled) {}
  [[nodiscard]] std::string paint(Style style, std::string_view text) const;

 private:
  bool enabled_;
};

}  // namespace rr::cli
