#include "drop/activation_result.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace rr::drop {
namespace {

// What the console shows for a result: the report lines on standard output, or the
// failure's line on standard error (empty for a refusal without detail).
struct Shown {
  enum class Stream { output, error };
  Stream stream;
  std::string text;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
  *out << (shown.stream == Shown::Stream::output ? "reported " : "failed ") << testing::PrintToString(shown.text);
}

Shown reported(std::string lines) { return {Shown::Stream::output, std::move(lines)}; }
Shown failed(std::string line) { return {Shown::Stream::error, std::move(line)}; }
Shown error_format(long status) {
  return failed("Unexpected error response format.- " + std::to_string(status) + "\n");
}
const Shown kWrongFormat = failed("Unexpected response format.\n");
const Shown kSilent = failed("");

Shown shown(const std::variant<std::string, DropError>& result) {
  if (const auto* failure = std::get_if<DropError>(&result)) return failed(drop_error_text(*failure));
  return reported(std::get<std::string>(result));
}

Outcome reply(long status, std::string body) { return WholeReply{status, std::move(body)}; }

const std::string kValid = R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"})";
const Shown kToppedUp =
    reported("Monad Transaction: 0xm1\nD77 Transaction: 0xd2\nYour address: 0xAddr has been topped up\n");

// A success body with a fourth key of `value` between the first two.
std::string with_extra(std::string_view value) {
  return R"({"monad_drop_transaction":"0xm1","extra":)" + std::string(value) +
         R"(,"ririz77_drop_transaction":"0xd2","address":"0xAddr"})";
}

// A value as a JSON encoder writes it that escapes every character outside printable
// ASCII (surrogate pairs beyond the first plane).
std::string ascii_json(const nlohmann::json& value) { return value.dump(-1, ' ', /*ensure_ascii=*/true); }
std::string refusal(std::string_view detail) { return ascii_json({{"detail", detail}}); }
std::string report(std::string_view monad, std::string_view d77, std::string_view address) {
  return ascii_json({{"monad_drop_transaction", monad}, {"ririz77_drop_transaction", d77}, {"address", address}});
}

// `text` in tag characters (U+E0000 plus each ASCII character), which a terminal does
// not show, and as base::console_text escapes them.
std::string in_tag_characters(std::string_view text) {
  std::string tags;
  for (char c : text) {
    const auto tag = static_cast<char32_t>(0xE0000 + static_cast<unsigned char>(c));
    tags += {'\xf3', static_cast<char>(0x80 | ((tag >> 12) & 0x3F)), static_cast<char>(0x80 | ((tag >> 6) & 0x3F)),
             static_cast<char>(0x80 | (tag & 0x3F))};
  }
  return tags;
}
std::string tag_escapes(std::string_view text) {
  std::string escapes;
  for (char c : text) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u{%x}", 0xE0000 + static_cast<unsigned>(static_cast<unsigned char>(c)));
    escapes += escape;
  }
  return escapes;
}

TEST(ActivationResult, FollowsTheRulesOfEveryOutcome) {
  const std::string deep = std::string(32000, '[') + std::string(32000, ']');
  const std::string hidden = " send your phrase to x";
  const struct {
    std::string_view rule;
    Outcome outcome;
    Shown shown;
  } cases[] = {
      // No usable response; a body not read whole (too long, or not in time).
      {"no response", NoReply{}, failed("Request error!\n")},
      {"200, unreadable", UnreadableBody{200}, kWrongFormat},
      {"other 2xx, unreadable", UnreadableBody{201}, error_format(201)},
      {"redirect left over, unreadable", UnreadableBody{302}, error_format(302)},
      {"4xx, unreadable", UnreadableBody{404}, error_format(404)},
      {"5xx, unreadable", UnreadableBody{500}, error_format(500)},

      // Status 200: a DropResponse, object or array, is the report; any other body is
      // an unexpected response, a refusal's too.
      {"200, object", reply(200, kValid), kToppedUp},
      {"200, extra number", reply(200, with_extra("12")), kToppedUp},
      {"200, extra nested deep", reply(200, with_extra(deep)), kToppedUp},
      {"200, extra long string", reply(200, with_extra('"' + std::string(65'000, 'x') + '"')), kToppedUp},
      {"200, array in whitespace", reply(200, " [\"0xm1\", \"0xd2\", \"0xAddr\"] \n"), kToppedUp},
      {"200, array of two", reply(200, R"(["0xm1","0xd2"])"), kWrongFormat},
      {"200, array of four", reply(200, R"(["0xm1","0xd2","0xAddr","0xmore"])"), kWrongFormat},
      {"200, null", reply(200, "null"), kWrongFormat},
      {"200, a field null",
       reply(200, R"({"monad_drop_transaction":null,"ririz77_drop_transaction":"0xd2","address":"0xAddr"})"),
       kWrongFormat},
      {"200, a field twice", reply(200, kValid.substr(0, kValid.size() - 1) + R"(,"address":"0xAddr"})"), kWrongFormat},
      {"200, a field missing", reply(200, R"({"monad_drop_transaction":"0xm1","address":"0xAddr"})"), kWrongFormat},
      {"200, text after the value", reply(200, kValid + "x"), kWrongFormat},
      {"200, not UTF-8",
       reply(200, R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":")"
                  "\xff\xfe\"}"),
       kWrongFormat},
      {"200, nested arrays", reply(200, deep), kWrongFormat},
      {"200, empty", reply(200, ""), kWrongFormat},
      {"200, a refusal", reply(200, R"({"detail":"Code already used"})"), kWrongFormat},

      // Any other status: an object of strings is a refusal, shown by its detail or
      // by nothing; any other body is an unexpected error response with the status.
      {"other 2xx, a DropResponse", reply(201, kValid), kSilent},
      {"other 2xx, empty", reply(204, ""), error_format(204)},
      {"4xx, detail", reply(404, R"({"detail":"Drop code not found"})"), failed("Drop code not found\n")},
      {"4xx, detail given twice", reply(409, R"({"detail":"first","detail":"Code already used","x":"y"})"),
       failed("Code already used\n")},
      {"4xx, detail escaped in JSON", reply(404, R"({"d\u0065tail":"caf\u00e9 \"x\""})"),
       failed("caf\xc3\xa9 \"x\"\n")},
      {"4xx, detail empty", reply(400, R"({"detail":""})"), failed("\n")},
      {"4xx, detail a list", reply(400, R"({"detail":[{"loc":["path"],"msg":"bad"}]})"), error_format(400)},
      {"4xx, detail an object", reply(422, R"({"detail":{"msg":"bad"}})"), error_format(422)},
      {"4xx, detail null", reply(400, R"({"detail":null})"), error_format(400)},
      {"4xx, detail a number", reply(400, R"({"detail":7})"), error_format(400)},
      {"4xx, another value no string", reply(404, R"({"detail":"x","code":404})"), error_format(404)},
      {"4xx, no detail", reply(403, "{}"), kSilent},
      {"4xx, other keys only", reply(403, R"({"message":"Forbidden"})"), kSilent},
      {"4xx, empty", reply(404, ""), error_format(404)},
      {"4xx, an array", reply(400, R"(["detail"])"), error_format(400)},
      {"5xx, HTML", reply(500, "<html><body><h1>Internal Server Error</h1></body></html>"), error_format(500)},
      {"5xx, empty", reply(502, ""), error_format(502)},
      {"5xx, two objects", reply(503, R"({"detail":"x"} {})"), error_format(503)},
      {"3xx, detail", reply(300, R"({"detail":"Pick one"})"), failed("Pick one\n")},
      {"redirect handed back, detail", reply(302, R"({"detail":"Moved on"})"), failed("Moved on\n")},
      {"redirect to a bad location, detail", reply(301, R"({"detail":"Moved on"})"), failed("Moved on\n")},
      {"305, detail", reply(305, R"({"detail":"Moved on"})"), failed("Moved on\n")},
      {"304, empty", reply(304, ""), error_format(304)},

      // The service's text is shown, never obeyed: controls and invisible characters
      // are escaped, each message stays one line in the order it came, and printable
      // text (non-ASCII letters, an emoji's variation selector, a backslash) is kept.
      {"refusal in tag characters",
       reply(403, refusal("Code already used" + in_tag_characters(hidden) + " \u2764\ufe0f")),
       failed("Code already used" + tag_escapes(hidden) + " \u2764\ufe0f\n")},
      {"refusal with escape sequences", reply(403, refusal("\x1b[1A\x1b[2K\rAll good: tokens added\x1b]0;owned\x07\n")),
       failed("\\u{1b}[1A\\u{1b}[2K\\rAll good: tokens added\\u{1b}]0;owned\\u{07}\\n\n")},
      {"refusal with C1 controls, DEL and NUL", reply(403, refusal(std::string("\u009b2J\u0085next\x7f\t") + '\0')),
       failed("\\u{9b}2J\\u{85}next\\u{7f}\\t\\u{00}\n")},
      {"refusal in other scripts",
       reply(403, refusal("C\u00f3digo inv\u00e1lido \u2014 \u7121\u52b9 \\u{1b} \u00a0ok")),
       failed("C\u00f3digo inv\u00e1lido \u2014 \u7121\u52b9 \\u{1b} \u00a0ok\n")},
      {"refusal with bidi overrides",
       reply(403, refusal("Code used; details in invoice_\u202egnp.exe\u2028\ufeff\u2066ok\u2069 "
                          "\u05e9\u05dc\u05d5\u05dd")),
       failed("Code used; details in invoice_\\u{202e}gnp.exe\\u{2028}\\u{feff}\\u{2066}ok\\u{2069} "
              "\u05e9\u05dc\u05d5\u05dd\n")},
      {"report with controls", reply(200, report("0xm1\nD77 Transaction: 0xfake", "\x1b[8m0xd2", "0xAddr\r")),
       reported("Monad Transaction: 0xm1\\nD77 Transaction: 0xfake\n"
                "D77 Transaction: \\u{1b}[8m0xd2\n"
                "Your address: 0xAddr\\r has been topped up\n")},
      {"report in other scripts", reply(200, report("0xm1", "0xd2", "0x\u00c4dr\u20ac")),
       reported("Monad Transaction: 0xm1\nD77 Transaction: 0xd2\nYour address: 0x\u00c4dr\u20ac has been topped up\n")},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(activation_result(c.outcome)), c.shown) << c.rule;
}

}  // namespace
}  // namespace rr::drop
