#include "drop/drop_reply.h"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support/read_file.h"

namespace rr::drop {

// GoogleTest finds this by argument-dependent lookup, so it stays outside the unnamed namespace
// below. A mismatch then prints like { "0xm1", "0xd2", "0xAddr" }.
void PrintTo(const DropResponse& response, std::ostream* out) {
  *out << testing::PrintToString(
      std::vector{response.monad_drop_transaction, response.ririz77_drop_transaction, response.address});
}

namespace {

// The values stand in the same order as in the array form of the reply, where position alone tells
// them apart.
const DropResponse kResponse{"0xm1", "0xd2", "0xAddr"};

TEST(DecodeDropResponse, AcceptsTheObjectAndArrayForms) {
  // The fourth body unescapes to 13 bytes: six ASCII characters, two for the accented letter, four
  // for the emoji and one NUL. The explicit length is needed because a std::string built from the
  // bare literal would stop at that NUL. The fifth spells the last letter of "address" as an
  // escape, so keys must be compared after unescaping.
  const struct {
    std::string_view body;
    DropResponse response;
  } cases[] = {
      {R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"})", kResponse},
      {R"( {"address":"0xAddr","ririz77_drop_transaction":"0xd2","monad_drop_transaction":"0xm1"} )", kResponse},
      {"\t\r\n[\"0xm1\",\"0xd2\",\"0xAddr\"]\n", kResponse},
      {R"({"monad_drop_transaction":"a\"b\\c\/\u00e9\ud83d\ude00\u0000","ririz77_drop_transaction":"","address":" "})",
       {std::string("a\"b\\c/\xc3\xa9\xf0\x9f\x98\x80\0", 13), "", " "}},
      {R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","addres\u0073":"0xAddr"})", kResponse},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_drop_response(c.body), c.response) << c.body;
}

// Tries 15 values under 4 keys, 60 bodies in all. Some values hold known key names inside a nested
// object, which must count neither as fields nor as repeats.
TEST(DecodeDropResponse, SkipsAnyOtherKeyWhateverItsValue) {
  for (std::string_view extra : {R"(1)", R"(-2.5e300)", R"(18446744073709551615)", R"(true)", R"(false)", R"(null)",
                                 R"("x")", R"({"monad_drop_transaction":1,"address":[null]})", R"([1,[2,{"a":{}}]])",
                                 R"({})", R"([])", R"(-1.5e300)", R"("text")", R"({"address":1})", R"([1,[2]])"}) {
    // "Address" and "address " differ from the known key only by case or a trailing space, so they
    // show that keys match exactly.
    for (std::string_view key : {"extra", "Address", "address ", "detail"}) {
      // The extra member sits between the known ones, so the decoder has to skip its value and
      // then still pick up two more fields.
      std::string body = R"({"monad_drop_transaction":"0xm1",")" + std::string(key) + "\":" + std::string(extra) +
                         R"(,"ririz77_drop_transaction":"0xd2","address":"0xAddr"})";
      EXPECT_EQ(decode_drop_response(body), kResponse) << body;
    }
  }
}

TEST(DecodeDropResponse, RefusesEverythingElse) {
  for (std::string_view body : {
           "",
           "   ",
           R"(["0xm1","0xd2"])",
           R"(["0xm1","0xd2","0xAddr","0xmore"])",
           R"(["0xm1","0xd2",3])",
           R"(["0xm1",null,"0xAddr"])",
           R"(["0xm1","0xd2",["0xAddr"]])",
           R"([])",
           R"({})",
           R"(null)",
           R"("0xm1")",
           R"(42)",
           R"(true)",
           R"({"monad_drop_transaction":null,"ririz77_drop_transaction":"0xd2","address":"0xAddr"})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2",)"
           R"("address":"0xAddr","address":"0xAddr"})",
           R"({"monad_drop_transaction":"0xm1","address":"0xAddr","address":"0xAddr"})",
           R"({"monad_drop_transaction":"0xm1","address":"0xAddr"})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":7,"address":"0xAddr"})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":{"a":"b"}})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":["0xAddr"]})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"}x)",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"}{})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"} // note)",
           R"(["0xm1","0xd2","0xAddr"],)",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr")",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAd)",
           "{\"monad_drop_transaction\":\"0xm1\",\"ririz77_drop_transaction\":\"0xd2\",\"address\":\"\xff\"}",
           "{\"monad_drop_transaction\":\"0xm1\",\"ririz77_drop_transaction\":\"0xd2\",\"address\":\"a\nb\"}",
           R"({'monad_drop_transaction':'0xm1','ririz77_drop_transaction':'0xd2','address':'0xAddr'})",
           R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr",})",
       })
    EXPECT_EQ(decode_drop_response(body), std::nullopt) << body;
}

// A known key given twice is refused even where all three are there as well: each
// key, repeated before, between or after the others, with the same value or another,
// or written with an escape.
TEST(DecodeDropResponse, RefusesAKnownKeyGivenTwiceAmongAllThree) {
  const std::vector<std::string> fields = {R"("monad_drop_transaction":"0xm1")", R"("ririz77_drop_transaction":"0xd2")",
                                           R"("address":"0xAddr")"};
  // Row i repeats fields[i] in three ways: word for word, with another value, and with the key's
  // last letter escaped.
  const std::vector<std::string> repeats[] = {
      {fields[0], R"("monad_drop_transaction":"0xother")", R"("monad_drop_transactio\u006e":"0xm1")"},
      {fields[1], R"("ririz77_drop_transaction":"0xother")", R"("ririz77_drop_transactio\u006e":"0xd2")"},
      {fields[2], R"("address":"0xother")", R"("addres\u0073":"0xAddr")"},
  };
  // Joins members into an object. The body is longer than 1 once something follows the brace, so
  // each member but the first gets a comma.
  const auto object = [](const std::vector<std::string>& members) {
    std::string body = "{";
    for (const auto& member : members) body += (body.size() > 1 ? "," : "") + member;
    return body + "}";
  };
  // Shows that the builder's plain object is accepted, so the refusals below can only come from
  // the added repeat.
  ASSERT_EQ(decode_drop_response(object(fields)), kResponse);
  for (const auto& repeats_of_one_key : repeats) {
    for (const auto& repeat : repeats_of_one_key) {
      // The end is included: position 3 appends after the last field. That makes 3 keys, 3 repeats
      // and 4 positions, 36 bodies.
      for (size_t position = 0; position <= fields.size(); ++position) {
        std::vector<std::string> members = fields;
        members.insert(members.begin() + static_cast<std::ptrdiff_t>(position), repeat);
        const std::string body = object(members);
        EXPECT_EQ(decode_drop_response(body), std::nullopt) << body;
        EXPECT_TRUE(decode_error_reply(body).has_value()) << body;  // as an error reply, the last value wins
      }
    }
  }
}

TEST(DecodeErrorReply, AcceptsAnObjectOfStringsWithTheLastValueOfARepeatedKey) {
  // An empty object gives an empty reply, not std::nullopt. A success body decodes here too, so a
  // result from decode_error_reply does not show that the reply was an error.
  const struct {
    std::string_view body;
    ErrorReply reply;
  } cases[] = {
      {R"({"detail":"Code already used"})", {{"detail", "Code already used"}}},
      {" {} \n", {}},
      {R"({"detail":"first","other":"x","detail":"last"})", {{"detail", "last"}, {"other", "x"}}},
      {R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"})",
       {{"monad_drop_transaction", "0xm1"}, {"ririz77_drop_transaction", "0xd2"}, {"address", "0xAddr"}}},
      {R"({"d\u0065tail":"\u00e9\n"})", {{"detail", "\xc3\xa9\n"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error_reply(c.body), c.reply) << c.body;
}

TEST(DecodeErrorReply, RefusesAnythingButAnObjectOfStrings) {
  for (std::string_view body : {
           "",
           R"([])",
           R"(["detail"])",
           R"("detail")",
           R"(null)",
           R"({"detail":["not","a","string"]})",
           R"({"detail":{"msg":"x"}})",
           R"({"detail":null})",
           R"({"detail":"x","code":404})",
           R"({"detail":1,"detail":"x"})",  // every value counts, a repeated key's earlier one too
           R"({"detail":"x","detail":1})",
           R"({"detail":"x"} trailing)",
           R"({"detail":"x"}{"detail":"y"})",
           R"({"detail":"x")",
           "<html><body>Internal Server Error</body></html>",
           "{\"detail\":\"\xc3\"}",
       })
    EXPECT_EQ(decode_error_reply(body), std::nullopt) << body;
}

TEST(Decoders, SurviveDeepNestingAndLargeBodies) {
  // A million levels: a decoder that recursed once per level would run out of stack.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  // The three fields come first, yet the decoder must still get through the nested value to find
  // the closing brace.
  std::string nested_extra = R"({"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr",)"
                             R"("extra":)" +
                             deep + "}";
  EXPECT_EQ(decode_drop_response(nested_extra), kResponse);
  EXPECT_EQ(decode_drop_response(deep), std::nullopt);
  EXPECT_EQ(decode_error_reply(deep), std::nullopt);
  EXPECT_EQ(decode_drop_response(std::string(1'000'000, '[')), std::nullopt);

  const std::string big(4'000'000, 'x');
  // The raw literal ends with the opening quote of the value, and the last piece closes the string
  // and the object.
  auto reply = decode_error_reply(R"({"detail":")" + big + "\"}");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("detail"), big);
}

// The decoders' verdicts on each published parsing test: an `n_` text is refused by
// both; any other text gets the verdict that the rules give on its parsed document
// (the document keeps the last value of a repeated key, as the error reply does).
TEST(Decoders, AgreeWithThePublishedParsingTests) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RR_JSON_TEST_SUITE_DIR)) {
    const std::string name = entry.path().filename().string();
    // Other files in the directory are neither decoded nor counted.
    if (entry.path().extension() != ".json") continue;
    ++files;
    const std::string text = test_support::read_file(entry.path());
    SCOPED_TRACE(name);
    if (name.starts_with("n_")) {
      EXPECT_EQ(decode_drop_response(text), std::nullopt);
      EXPECT_EQ(decode_error_reply(text), std::nullopt);
      continue;
    }
    // With exceptions off, a text that fails to parse comes back as a discarded value.
    auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
      // Only texts named `i_`, which a parser may take or refuse, may fail in the referee. Any
      // other name ends the test here.
      ASSERT_TRUE(name.starts_with("i_"));
      EXPECT_EQ(decode_error_reply(text), std::nullopt);
      EXPECT_EQ(decode_drop_response(text), std::nullopt);
      continue;
    }
    std::optional<ErrorReply> expected_error;
    if (document.is_object()) {
      // Engaged before the loop, so that an object without members expects an empty reply.
      expected_error.emplace();
      for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) {
          // The break has to follow, since the assignment below would otherwise write through a
          // disengaged optional.
          expected_error.reset();
          break;
        }
        (*expected_error)[key] = value.get<std::string>();
      }
    }
    EXPECT_EQ(decode_error_reply(text), expected_error);
    // None of the published texts holds all three fields of a success reply.
    EXPECT_EQ(decode_drop_response(text), std::nullopt);
  }
  // Without this count, an empty or incomplete directory would pass unnoticed. It has to change
  // along with the set of texts.
  EXPECT_EQ(files, 318);
}

}  // namespace
}  // namespace rr::drop
