/*
 * Builds the printout of wallet creation. Only the path is escaped; address and phrase go in as
 * given.
 */
#include "wallet/wallet_report.h"

#include "base/console_text.h"

namespace rr::wallet {

std::string quoted_path(std::string_view path) {
  std::string escaped;
  for (char c : path) {
    // Has to happen before console_text: the backslash it writes for a tab, as in \t, would
    // otherwise be doubled here.
    if (c == '"' || c == '\'' || c == '\\') escaped += '\\';
    escaped += c;
  }
  std::string quoted = "\"";
  quoted += base::console_text(escaped);
  quoted += '"';
  return quoted;
}

base::SecretText wallet_report(std::string_view address_text, std::string_view phrase, std::string_view key_file_path) {
  using namespace std::string_view_literals;
  std::string quoted = quoted_path(key_file_path);
  base::SecretText report;
  // The parts are views, so quoted must live until the loop ends.
  for (std::string_view part :
       {"Your account address: "sv, address_text, "\n"sv, "IMPORTANT: Please save your recovery phrase\n"sv,
        "You will need it to restore your node if necessary\n"sv, "Your recovery phrase: "sv, phrase, "\n"sv,
        "Your private key stored at "sv, std::string_view(quoted), "\n"sv})
    report.append(part);
  return report;
}

}  // namespace rr::wallet
