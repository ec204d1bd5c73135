#pragma once
// The proxy variables of the environment, read in an order of preference. Which
// variables and which values count as usable is each client's own policy.

#include <functional>
#include <optional>
#include <string_view>

namespace rr::net {

/// Looks up an environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

/// The value of the process environment's variable `name` (getenv), or null.
[[nodiscard]] const char* process_environment(const char* name);

/// What `usable` makes of the value of the first of `names` that `lookup` finds set
/// and that `usable` accepts (returns a value for); nothing when there is none.
/// `usable` takes a std::string_view and returns a std::optional.
template <typename Names, typename Usable>
[[nodiscard]] auto first_usable_proxy(const EnvironmentLookup& lookup, const Names& names, Usable&& usable)
    -> decltype(usable(std::string_view())) {
  for (const char* name : names) {
    const char* value = lookup(name);
    if (value == nullptr) continue;
    if (auto proxy = usable(std::string_view(value))) return proxy;
  }
  return std::nullopt;
}

}  // namespace rr::net
