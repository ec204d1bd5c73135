#include "wallet/wallet_report.h"

#include "wallet/hex.h"

namespace rr::wallet {

std::string quoted_path(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    switch (c) {
      case '"':
      case '\'':
      case '\\':
        quoted += '\\';
        quoted += c;
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          quoted += "\\u{";
          quoted += lower_hex_digit(static_cast<unsigned char>(c) >> 4);
          quoted += lower_hex_digit(static_cast<unsigned char>(c));
          quoted += '}';
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

SecretText wallet_report(std::string_view address_text, std::string_view phrase, std::string_view key_file_path) {
  using namespace std::string_view_literals;
  std::string quoted = quoted_path(key_file_path);
  SecretText report;
  report.reserve(256 + address_text.size() + phrase.size() + quoted.size());
  for (std::string_view part : {"Your account address: "sv, address_text, "\n"sv,
                                "IMPORTANT: Please save your recovery phrase\n"sv,
                                "You will need it to restore your node if necessary\n"sv,
                                "Your recovery phrase: "sv, phrase, "\n"sv,
                                "Your private key stored at "sv, std::string_view(quoted),
                                "\n"sv})
    report.append(part);
  return report;
}

}  // namespace rr::wallet
