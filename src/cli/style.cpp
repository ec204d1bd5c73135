/*
 * Decides from environment variables whether output is styled, and wraps text in ANSI sequences
 * when it is. Reading the environment and judging it are separate steps, so the rules can be
 * tested without touching the process environment.
 */
#include "cli/style.h"

#include <cstdlib>

#include "base/internal_failure.h"

namespace rr::cli {
namespace {

// Keeps unset apart from set but empty, which matters for CLICOLOR and CI.
std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool non_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string_view escape_of(Style style) {
  switch (style) {
    case Style::heading: return "\x1b[1m\x1b[4m";
    case Style::literal: return "\x1b[1m";
    // An empty sequence makes paint return the bare text, without even a reset.
    case Style::placeholder: return "";
    case Style::error: return "\x1b[1m\x1b[31m";
    case Style::invalid: return "\x1b[33m";
    case Style::valid: return "\x1b[32m";
  }
  base::internal_failure("unknown Style");
}

}  // namespace

StyleEnvironment read_style_environment() {
  return {environment_value("NO_COLOR"), environment_value("CLICOLOR_FORCE"), environment_value("CLICOLOR"),
          environment_value("TERM"), environment_value("CI")};
}

bool styling_wanted(const StyleEnvironment& environment, bool stream_is_terminal) {
  if (non_empty(environment.no_color)) return false;
  if (non_empty(environment.clicolor_force)) return true;
  if (environment.clicolor == "0") return false;
  if (!stream_is_terminal) return false;
  // TERM=dumb is no veto: on a terminal, CI or a CLICOLOR other than "0" still turns styling on,
  // even when set to empty text.
  return (environment.term && *environment.term != "dumb") || environment.clicolor.has_value() ||
         environment.ci.has_value();
}

std::string Painter::paint(Style style, std::string_view text) const {
  std::string_view escape = escape_of(style);
  if (!enabled_ || escape.empty()) return std::string(text);
  std::string painted;
  painted.reserve(escape.size() + text.size() + 4);
  painted += escape;
  painted += text;
  painted += "\x1b[0m";
  return painted;
}

}  // namespace rr::cli
