#include "cli/command_line.h"

#include <vector>

#include "base/internal_failure.h"
#include "base/utf8.h"
#include "cli/help.h"
#include "cli/jaro.h"
#include "cli/options.h"
#include "cli/style.h"

namespace rr::cli {
namespace {

const ValueOption* find_value_option(std::string_view long_name) {
  for (const ValueOption& option : kValueOptions)
    if (option.long_name == long_name) return &option;
  return nullptr;
}

std::string help_form(const ValueOption& option) {
  return "--" + std::string(option.long_name) + " <" + std::string(option.value_name) + ">";
}

enum class FlagRequest { short_help, long_help, version };
using ParseResult = std::variant<Args, FlagRequest, UsageError>;

UsageError value_required(const ValueOption& option) { return UsageError::value_required(help_form(option)); }

bool is_given(const Args& args, const ValueOption& option) {
  return std::visit([&](auto field) { return (args.*field).has_value(); }, option.field);
}

// Stores `value` in the field of `option`; a secret field gets it as wiping text.
void store(Args& args, const ValueOption& option, std::string_view value) {
  if (const auto* field = std::get_if<std::optional<std::string> Args::*>(&option.field)) {
    args.**field = std::string(value);
  } else {
    args.*std::get<std::optional<base::SecretText> Args::*>(option.field) = base::SecretText::copy_of(value);
  }
}

// Parses the elements after element 0. Returns the arguments, or what ends parsing
// early: a request for a flag's printout or a usage error.
ParseResult parse_elements(std::span<const std::string_view> elements) {
  Args args;
  const ValueOption* awaiting_value = nullptr;  // the two-element form's option
  bool options_ended = false;                   // after "--"

  for (std::string_view element : elements) {
    if (!base::is_valid_utf8(element)) return UsageError::invalid_utf8();
    if (options_ended) return UsageError::unexpected_argument(std::string(element));

    const bool looks_like_option = element.size() > 1 && element[0] == '-';
    if (awaiting_value != nullptr && !looks_like_option) {
      store(args, *awaiting_value, element);
      awaiting_value = nullptr;
      continue;
    }
    if (element == "--") {
      options_ended = true;
      continue;
    }

    if (element.starts_with("--")) {
      std::string_view body = element.substr(2);
      std::optional<std::string_view> attached;
      if (size_t equals = body.find('='); equals != std::string_view::npos) {
        attached = body.substr(equals + 1);
        body = body.substr(0, equals);
      }
      for (const auto& [flag, request] : {std::pair{kHelpFlag, FlagRequest::long_help},
                                          std::pair{kVersionFlag, FlagRequest::version}}) {
        if (body != flag.long_name) continue;
        if (awaiting_value != nullptr) return value_required(*awaiting_value);
        if (attached)
          return UsageError::unexpected_flag_value(std::string(*attached), "--" + std::string(flag.long_name));
        return request;
      }
      const ValueOption* option = find_value_option(body);
      if (option == nullptr) return UsageError::unexpected_argument("--" + std::string(body), similar_long_option(body));
      if (awaiting_value != nullptr) return value_required(*awaiting_value);
      if (is_given(args, *option))
        return UsageError::used_multiple_times(help_form(*option));
      if (attached) {
        store(args, *option, *attached);
      } else {
        awaiting_value = option;
      }
      continue;
    }

    if (looks_like_option) {
      // A cluster of short flags; only -h and -V exist, and either ends parsing.
      std::string_view cluster = element.substr(1);
      const size_t length = base::utf8_sequence_length(cluster);
      const char letter = cluster[0];
      for (const auto& [flag, request] : {std::pair{kHelpFlag, FlagRequest::short_help},
                                          std::pair{kVersionFlag, FlagRequest::version}}) {
        if (length != 1 || letter != flag.short_name) continue;
        if (awaiting_value != nullptr) return value_required(*awaiting_value);
        std::string_view rest = cluster.substr(1);
        if (rest.starts_with('='))
          return UsageError::unexpected_flag_value(std::string(rest.substr(1)), "--" + std::string(flag.long_name));
        return request;
      }
      return UsageError::unexpected_argument(std::string("-").append(cluster.substr(0, length)));
    }

    return UsageError::unexpected_argument(std::string(element));
  }

  if (awaiting_value != nullptr) return value_required(*awaiting_value);
  return args;
}

}  // namespace

std::string invocation_name(std::optional<std::string_view> argv0) {
  const std::string fallback(kCommandName);
  if (!argv0) return fallback;
  std::vector<std::string_view> components;
  std::string_view path = *argv0;
  const bool starts_with_current = path == "." || path.starts_with("./");
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view component = path.substr(start, slash - start);
    if (!component.empty() && (component != "." || (components.empty() && starts_with_current && start == 0)))
      components.push_back(component);
    start = slash + 1;
  }
  if (components.empty()) return fallback;
  std::string_view last = components.back();
  if (last == "." || last == ".." || !base::is_valid_utf8(last)) return fallback;
  return std::string(last);
}

std::optional<std::string> similar_long_option(std::string_view name) {
  std::optional<std::string> best;
  double best_similarity = 0.7;
  auto consider = [&](std::string_view candidate) {
    // Ties go to the later candidate.
    if (double similarity = jaro_similarity(name, candidate); similarity > 0.7 && similarity >= best_similarity) {
      best_similarity = similarity;
      best = "--" + std::string(candidate);
    }
  };
  for (const ValueOption& option : kValueOptions) consider(option.long_name);
  consider(kHelpFlag.long_name);
  consider(kVersionFlag.long_name);
  return best;
}

CommandLineOutcome interpret_command_line(std::span<const std::string_view> argv, Styling styling) {
  const std::optional<std::string_view> argv0 = argv.empty() ? std::nullopt : std::optional(argv[0]);
  const std::span<const std::string_view> elements = argv.empty() ? argv : argv.subspan(1);
  ParseResult result = parse_elements(elements);

  if (Args* args = std::get_if<Args>(&result)) return std::move(*args);
  const std::string name = invocation_name(argv0);
  const Painter out_painter(styling.standard_output);
  if (const FlagRequest* request = std::get_if<FlagRequest>(&result)) {
    switch (*request) {
      case FlagRequest::short_help: return Printout{Stream::standard_output, 0, render_short_help(name, out_painter)};
      case FlagRequest::long_help: return Printout{Stream::standard_output, 0, render_long_help(name, out_painter)};
      case FlagRequest::version: return Printout{Stream::standard_output, 0, render_version()};
    }
    base::internal_failure("unknown FlagRequest");
  }
  const Painter error_painter(styling.standard_error);
  return Printout{Stream::standard_error, 2, usage_error_text(std::get<UsageError>(result), name, error_painter)};
}

}  // namespace rr::cli
