/*
 * Checks the escaping of quoted_path case by case, then the whole report with a path that needs
 * escaping.
 */
#include "wallet/wallet_report.h"

#include <gtest/gtest.h>

namespace rr::wallet {
namespace {

TEST(QuotedPath, EscapesQuotesBackslashesAndControls) {
  const struct {
    std::string_view path;
    std::string_view quoted;
  } cases[] = {
      {"", R"("")"},
      {"./node.key", R"("./node.key")"},
      {"my \"key\"", R"("my \"key\"")"},
      {"it's", R"("it\'s")"},
      {"C:\\keys", R"("C:\\keys")"},
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {"bell\x07"
       "del\x7f",
       R"("bell\u{07}del\u{7f}")"},
      {"schlüssel/鍵", "\"schlüssel/鍵\""},
      {"csi\u009b"
       "2J\\\x9b",
       R"("csi\u{9b}2J\\\x9b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.quoted) << c.path;
}

TEST(WalletReport, HasItsFiveLines) {
  base::SecretText report =
      wallet_report("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
                    "test test test test test test test test test test test junk", "keys/\"a\".key");
  // The quotes around the a in the path gain a backslash each; the outer pair comes from
  // quoted_path.
  EXPECT_EQ(report.view(),
            "Your account address: 0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266\n"
            "IMPORTANT: Please save your recovery phrase\n"
            "You will need it to restore your node if necessary\n"
            "Your recovery phrase: test test test test test test test test test test test junk\n"
            "Your private key stored at \"keys/\\\"a\\\".key\"\n");
}

}  // namespace
}  // namespace rr::wallet
