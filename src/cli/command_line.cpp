#include "cli/command_line.h"

#include <utility>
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
// What ends parsing before the last element: a request for a flag's printout or a
// usage error.
using Ending = std::variant<FlagRequest, UsageError>;
using ParseResult = std::variant<Args, FlagRequest, UsageError>;

UsageError value_required(const ValueOption& option) { return UsageError::value_required(help_form(option)); }

bool is_given(const Args& args, const ValueOption& option) {
  return std::visit([&](auto field) { return (args.*field).has_value(); }, option.field);
}

// Stores `value` in the field of `option`; a secret field gets it as wiping text.
void store(Args& args, const ValueOption& option, std::string_view value) {
  if (const auto* field = std::get_if<std::optional<std::string> Args::*>(&option.field)) {
    args.** field = std::string(value);
  } else {
    args.*std::get<std::optional<base::SecretText> Args::*>(option.field) = base::SecretText::copy_of(value);
  }
}

// What the elements so far have given.
struct ParseState {
  Args args;
  const ValueOption* awaiting_value = nullptr;  // the two-element form's option
  bool options_ended = false;                   // after "--"
};

// A built-in flag, in its long or short form, with the value attached to it by "=",
// if any.
Ending take_flag(const ParseState& state, const Flag& flag, FlagRequest request,
                 std::optional<std::string_view> attached) {
  if (state.awaiting_value != nullptr) return value_required(*state.awaiting_value);
  if (attached) return UsageError::unexpected_flag_value(std::string(*attached), "--" + std::string(flag.long_name));
  return request;
}

// An element that does not look like an option: the value of the option that waits
// for one.
std::optional<Ending> take_value(ParseState& state, std::string_view element) {
  if (state.awaiting_value == nullptr) return UsageError::unexpected_argument(std::string(element));
  store(state.args, *state.awaiting_value, element);
  state.awaiting_value = nullptr;
  return std::nullopt;
}

// "--name" or "--name=value"; `body` is what follows "--".
std::optional<Ending> take_long_option(ParseState& state, std::string_view body) {
  std::optional<std::string_view> attached;
  if (size_t equals = body.find('='); equals != std::string_view::npos) {
    attached = body.substr(equals + 1);
    body = body.substr(0, equals);
  }
  if (body == kHelpFlag.long_name) return take_flag(state, kHelpFlag, FlagRequest::long_help, attached);
  if (body == kVersionFlag.long_name) return take_flag(state, kVersionFlag, FlagRequest::version, attached);
  const ValueOption* option = find_value_option(body);
  if (option == nullptr) return UsageError::unexpected_argument("--" + std::string(body), similar_long_option(body));
  if (state.awaiting_value != nullptr) return value_required(*state.awaiting_value);
  if (is_given(state.args, *option)) return UsageError::used_multiple_times(help_form(*option));
  if (attached) {
    store(state.args, *option, *attached);
  } else {
    state.awaiting_value = option;
  }
  return std::nullopt;
}

// A cluster of short flags; `cluster` is what follows "-". Only -h and -V exist and
// either ends parsing, so only the first character counts, and a "=" right after it
// attaches a value.
Ending take_short_cluster(const ParseState& state, std::string_view cluster) {
  const std::string_view first = cluster.substr(0, base::utf8_sequence_length(cluster));
  const std::string_view rest = cluster.substr(first.size());
  std::optional<std::string_view> attached;
  if (rest.starts_with('=')) attached = rest.substr(1);
  if (first == std::string_view(&kHelpFlag.short_name, 1))
    return take_flag(state, kHelpFlag, FlagRequest::short_help, attached);
  if (first == std::string_view(&kVersionFlag.short_name, 1))
    return take_flag(state, kVersionFlag, FlagRequest::version, attached);
  return UsageError::unexpected_argument(std::string("-").append(first));
}

// One element after element 0, by its form. Returns what ends parsing there, if
// anything.
std::optional<Ending> take_element(ParseState& state, std::string_view element) {
  if (!base::is_valid_utf8(element)) return UsageError::invalid_utf8();
  if (state.options_ended) return UsageError::unexpected_argument(std::string(element));
  const bool looks_like_option = element.size() > 1 && element[0] == '-';
  if (!looks_like_option) return take_value(state, element);
  if (element == "--") {
    state.options_ended = true;
    return std::nullopt;
  }
  if (element.starts_with("--")) return take_long_option(state, element.substr(2));
  return take_short_cluster(state, element.substr(1));
}

// Parses the elements after element 0. Returns the arguments, or what ends parsing
// early: a request for a flag's printout or a usage error.
ParseResult parse_elements(std::span<const std::string_view> elements) {
  ParseState state;
  for (std::string_view element : elements)
    if (std::optional<Ending> ending = take_element(state, element))
      return std::visit([](auto& end) -> ParseResult { return std::move(end); }, *ending);
  if (state.awaiting_value != nullptr) return value_required(*state.awaiting_value);
  return std::move(state.args);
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
