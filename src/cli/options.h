#pragma once
// The command's definition: name, description and the option table that both the
// parser and the help screens are driven by. The version is the project's, given by
// the build (help.cpp).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/args.h"

namespace rr::cli {

inline constexpr std::string_view kCommandName = "RovivuzoRudez";
inline constexpr std::string_view kCommandDescription = "Vaverozu Utils";

/// One option that takes a value and fills one field of `Args`, plain or secret text.
struct ValueOption {
  std::string_view long_name;   // without the leading "--"
  std::string_view value_name;  // shown as <VALUE_NAME>
  std::string_view help;
  std::variant<std::optional<std::string> Args::*, std::optional<base::SecretText> Args::*> field;
};

inline constexpr auto kValueOptions = std::to_array<ValueOption>({
    {"hf-repo", "HF_REPO", "The HuggingFace repository", &Args::hf_repo},
    {"hf-model-name", "HF_MODEL_NAME", "The HuggingFace model in .gguf format", &Args::hf_model_name},
    {"model-cache", "MODEL_CACHE", "The HuggingFace model cache", &Args::model_cache},
    {"phrase", "PHRASE", "Wallet recovery phrase", &Args::phrase},
    {"create-wallet", "CREATE_WALLET", "Create wallet and save private key to input path", &Args::create_wallet},
    {"drop-code", "DROP_CODE", "Activate user`s air drop code", &Args::drop_code},
    {"drop-wallet", "DROP_WALLET", "Activate user`s air drop code", &Args::drop_wallet},
});

/// A built-in flag that ends parsing with a printout.
struct Flag {
  char short_name;
  std::string_view long_name;
  std::string_view short_help;  // in the short help (-h)
  std::string_view long_help;   // in the long help (--help)
};

inline constexpr Flag kHelpFlag{'h', "help", "Print help (see more with '--help')",
                                "Print help (see a summary with '-h')"};
inline constexpr Flag kVersionFlag{'V', "version", "Print version", "Print version"};

}  // namespace rr::cli
