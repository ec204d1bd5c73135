#include "cli/command_line.h"

#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace rr::cli {
namespace {

// Takes the vector by value so that a test can pass a braced list. The default Styling is expected
// to add no escape sequences, which lets the suite compare against plain literals.
CommandLineOutcome interpret(std::vector<std::string_view> argv, Styling styling = {}) {
  return interpret_command_line(argv, styling);
}

// The help column starts at offset 39: an indent of 2, the widest left part of 35 and a gap of 2.
// That widest part is "    --hf-model-name <HF_MODEL_NAME>", 4 + 15 + 1 + 15, so a longer option
// would shift all the lines.
const std::string kShortHelp =
    "Usage: RovivuzoRudez [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --hf-repo <HF_REPO>              The HuggingFace repository\n"
    "      --hf-model-name <HF_MODEL_NAME>  The HuggingFace model in .gguf format\n"
    "      --model-cache <MODEL_CACHE>      The HuggingFace model cache\n"
    "      --phrase <PHRASE>                Wallet recovery phrase\n"
    "      --create-wallet <CREATE_WALLET>  Create wallet and save private key to input path\n"
    "      --drop-code <DROP_CODE>          Activate user`s air drop code\n"
    "      --drop-wallet <DROP_WALLET>      Activate user`s air drop code\n"
    "  -h, --help                           Print help (see more with '--help')\n"
    "  -V, --version                        Print version\n";

const std::string kLongHelp =
    "Vaverozu Utils\n"
    "\n"
    "Usage: RovivuzoRudez [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --hf-repo <HF_REPO>\n"
    "          The HuggingFace repository\n"
    "\n"
    "      --hf-model-name <HF_MODEL_NAME>\n"
    "          The HuggingFace model in .gguf format\n"
    "\n"
    "      --model-cache <MODEL_CACHE>\n"
    "          The HuggingFace model cache\n"
    "\n"
    "      --phrase <PHRASE>\n"
    "          Wallet recovery phrase\n"
    "\n"
    "      --create-wallet <CREATE_WALLET>\n"
    "          Create wallet and save private key to input path\n"
    "\n"
    "      --drop-code <DROP_CODE>\n"
    "          Activate user`s air drop code\n"
    "\n"
    "      --drop-wallet <DROP_WALLET>\n"
    "          Activate user`s air drop code\n"
    "\n"
    "  -h, --help\n"
    "          Print help (see a summary with '-h')\n"
    "\n"
    "  -V, --version\n"
    "          Print version\n";

// Both tails begin with a newline because the error message or tip before them already ends its
// own line; this makes the blank line in between.
const std::string kUsageTail = "\nUsage: RovivuzoRudez [OPTIONS]\n\nFor more information, try '--help'.\n";
// For a missing value, the one kind of error reported without the usage line.
const std::string kPlainTail = "\nFor more information, try '--help'.\n";

// argv holds views, which works because the cases list only string literals; text owns its string
// because many cases join literals with the tails at run time.
struct PrintoutCase {
  std::vector<std::string_view> argv;
  Stream stream;
  int status;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PrintoutCase. PrintToString quotes and escapes each element, which keeps an empty or non-UTF-8
// argument visible.
void PrintTo(const PrintoutCase& c, std::ostream* os) {
  for (std::string_view element : c.argv) *os << testing::PrintToString(std::string(element)) << ' ';
}

class PrintoutTest : public testing::TestWithParam<PrintoutCase> {};

// The alternative is asserted first because std::get would throw on Args and hide what went wrong.
TEST_P(PrintoutTest, PrintsExactText) {
  const PrintoutCase& expected = GetParam();
  CommandLineOutcome outcome = interpret(expected.argv);
  ASSERT_TRUE(std::holds_alternative<Printout>(outcome));
  const Printout& printout = std::get<Printout>(outcome);
  EXPECT_EQ(printout.text, expected.text);
  EXPECT_EQ(printout.stream, expected.stream);
  EXPECT_EQ(printout.exit_status, expected.status);
}

constexpr Stream kOut = Stream::standard_output;
constexpr Stream kErr = Stream::standard_error;

INSTANTIATE_TEST_SUITE_P(
    HelpVersionAndUsageErrors, PrintoutTest,
    testing::Values(
        PrintoutCase{{"RovivuzoRudez", "-h"}, kOut, 0, kShortHelp},
        PrintoutCase{{"RovivuzoRudez", "--help"}, kOut, 0, kLongHelp},
        PrintoutCase{{"RovivuzoRudez", "-V"}, kOut, 0, "RovivuzoRudez " RR_PROJECT_VERSION "\n"},
        PrintoutCase{{"/opt/bin/qu", "--version"}, kOut, 0, "RovivuzoRudez " RR_PROJECT_VERSION "\n"},
        PrintoutCase{{"/opt/bin/qu", "-h"},
                     kOut,
                     0,
                     "Usage: qu" + kShortHelp.substr(std::string("Usage: RovivuzoRudez").size())},
        // The first element that decides wins.
        PrintoutCase{{"RovivuzoRudez", "--help", "--bogus"}, kOut, 0, kLongHelp},
        PrintoutCase{{"RovivuzoRudez", "--bogus", "--help"},
                     kErr,
                     2,
                     "error: unexpected argument '--bogus' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "-hx"}, kOut, 0, kShortHelp},
        PrintoutCase{
            {"RovivuzoRudez", "--phrase", "a", "-V", "--bogus"}, kOut, 0, "RovivuzoRudez " RR_PROJECT_VERSION "\n"},
        // Unexpected arguments, with and without a similar option.
        PrintoutCase{{"RovivuzoRudez", "--hf-rep"},
                     kErr,
                     2,
                     "error: unexpected argument '--hf-rep' found\n\n"
                     "  tip: a similar argument exists: '--hf-repo'\n" +
                         kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--hf-rep=x"},
                     kErr,
                     2,
                     "error: unexpected argument '--hf-rep' found\n\n"
                     "  tip: a similar argument exists: '--hf-repo'\n" +
                         kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--versio"},
                     kErr,
                     2,
                     "error: unexpected argument '--versio' found\n\n"
                     "  tip: a similar argument exists: '--version'\n" +
                         kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--zzz"}, kErr, 2, "error: unexpected argument '--zzz' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "stray"}, kErr, 2, "error: unexpected argument 'stray' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", ""}, kErr, 2, "error: unexpected argument '' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "-"}, kErr, 2, "error: unexpected argument '-' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "-p", "x"}, kErr, 2, "error: unexpected argument '-p' found\n" + kUsageTail},
        PrintoutCase{
            {"RovivuzoRudez", "-\xc3\xa9"}, kErr, 2, "error: unexpected argument '-\xc3\xa9' found\n" + kUsageTail},
        PrintoutCase{
            {"RovivuzoRudez", "--", "--phrase"}, kErr, 2, "error: unexpected argument '--phrase' found\n" + kUsageTail},
        // Missing values: at the end, or followed by an option of the command.
        PrintoutCase{{"RovivuzoRudez", "--phrase"},
                     kErr,
                     2,
                     "error: a value is required for '--phrase <PHRASE>' but none was supplied\n" + kPlainTail},
        PrintoutCase{{"RovivuzoRudez", "--drop-code", "--drop-wallet", "w"},
                     kErr,
                     2,
                     "error: a value is required for '--drop-code <DROP_CODE>' but none was supplied\n" + kPlainTail},
        PrintoutCase{{"RovivuzoRudez", "--drop-code", "--help"},
                     kErr,
                     2,
                     "error: a value is required for '--drop-code <DROP_CODE>' but none was supplied\n" + kPlainTail},
        PrintoutCase{{"RovivuzoRudez", "--drop-code", "--"},
                     kErr,
                     2,
                     "error: a value is required for '--drop-code <DROP_CODE>' but none was supplied\n" + kPlainTail},
        // A following element that begins with "-" is read as short flags.
        PrintoutCase{
            {"RovivuzoRudez", "--drop-code", "-x1"}, kErr, 2, "error: unexpected argument '-x' found\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--hf-repo", "a", "--hf-repo", "b"},
                     kErr,
                     2,
                     "error: the argument '--hf-repo <HF_REPO>' cannot be used multiple times\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--phrase=a", "--phrase="},
                     kErr,
                     2,
                     "error: the argument '--phrase <PHRASE>' cannot be used multiple times\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--phrase", "a\xff"},
                     kErr,
                     2,
                     "error: invalid UTF-8 was detected in one or more arguments\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--help=yes"},
                     kErr,
                     2,
                     "error: unexpected value 'yes' for '--help' found; no more were expected\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "--version="},
                     kErr,
                     2,
                     "error: unexpected value '' for '--version' found; no more were expected\n" + kUsageTail},
        PrintoutCase{{"RovivuzoRudez", "-V=1"},
                     kErr,
                     2,
                     "error: unexpected value '1' for '--version' found; no more were expected\n" + kUsageTail}));

// An argv without even a program name is accepted like a bare command.
TEST(CommandLine, NoArgumentsGiveEmptyArgs) {
  for (std::vector<std::string_view> argv : {std::vector<std::string_view>{"RovivuzoRudez"}, {}}) {
    CommandLineOutcome outcome = interpret(argv);
    ASSERT_TRUE(std::holds_alternative<Args>(outcome));
    const Args& args = std::get<Args>(outcome);
    // The fields are optionals, so this tests that they are unset; one set to an empty string
    // would fail here.
    EXPECT_FALSE(args.hf_repo || args.hf_model_name || args.model_cache || args.phrase || args.create_wallet ||
                 args.drop_code || args.drop_wallet);
  }
}

// Mixes "--name value" and "--name=value" because they treat dashes differently: "--drop-code=-x1"
// takes "-x1" as the value, while the suite above expects the same text as a separate element to
// be refused as short flags.
TEST(CommandLine, FillsEachFieldFromItsOption) {
  CommandLineOutcome outcome =
      interpret({"x", "--hf-repo", "r", "--hf-model-name=m", "--model-cache", "-", "--phrase=", "--create-wallet", "k",
                 "--drop-code=-x1", "--drop-wallet", "a=b"});
  ASSERT_TRUE(std::holds_alternative<Args>(outcome));
  const Args& args = std::get<Args>(outcome);
  EXPECT_EQ(args.hf_repo, "r");
  EXPECT_EQ(args.hf_model_name, "m");
  EXPECT_EQ(args.model_cache, "-");  // a lone "-" is a value
  // "--phrase=" sets the field to empty text, which differs from leaving it unset. The assertion
  // has to precede the dereference, which is undefined on an empty optional.
  ASSERT_TRUE(args.phrase);
  EXPECT_EQ(args.phrase->view(), "");
  EXPECT_EQ(args.create_wallet, "k");
  ASSERT_TRUE(args.drop_code);
  EXPECT_EQ(args.drop_code->view(), "-x1");
  EXPECT_EQ(args.drop_wallet, "a=b");
}

// The cases reach both help screens and errors with a tip, without a usage line and with two
// quoted parts. The version is left out because render_version takes no Painter, so its two texts
// would be equal and fail the inequality check.
TEST(CommandLine, StylingChangesNothingButEscapes) {
  // Drops each sequence from the escape character to its closing 'm', and the loop's increment
  // then steps past that 'm': "\x1b[1mUsage:\x1b[0m" becomes "Usage:". It relies on Painter's
  // sequences ending in 'm'.
  auto strip = [](std::string text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\x1b') {
        i = text.find('m', i);
        continue;
      }
      plain += text[i];
    }
    return plain;
  };
  for (std::vector<std::string_view> argv : {std::vector<std::string_view>{"x", "-h"},
                                             {"x", "--help"},
                                             {"x", "--hf-rep"},
                                             {"x", "--phrase"},
                                             {"x", "--help=1"}}) {
    const Printout plain = std::get<Printout>(interpret(argv));
    const Printout styled = std::get<Printout>(interpret(argv, Styling{true, true}));
    // Without this check the comparison below would also pass if styling were never applied.
    EXPECT_NE(plain.text, styled.text);
    EXPECT_EQ(plain.text, strip(styled.text));
  }
}

// A trailing slash or "/." is skipped, so "bin/qu/." still gives "qu". The command name stands in
// where no usable component is left: for the root, "..", ".", empty text, a component that is not
// valid UTF-8 or a missing argv[0].
TEST(InvocationName, TakesTheFinalComponentOrFallsBack) {
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {"/opt/bin/qu", "qu"},
      {"qu", "qu"},
      {"bin/qu/", "qu"},
      {"bin/qu/.", "qu"},
      {"./qu", "qu"},
      {"/", "RovivuzoRudez"},
      {"bin/..", "RovivuzoRudez"},
      {".", "RovivuzoRudez"},
      {"", "RovivuzoRudez"},
      {"bin/q\xff", "RovivuzoRudez"},
      {std::nullopt, "RovivuzoRudez"},
  };
  for (const auto& [argv0, expected] : cases) EXPECT_EQ(invocation_name(argv0), expected) << argv0.value_or("<none>");
}

// The name goes in without its dashes and the suggestion comes back with them. For scale,
// jaro_similarity gives "hlep" against "help" (1 + 1 + 3/4) / 3 = 0.916667, while "xyz" shares no
// letter with an option name and scores 0.
TEST(SimilarLongOption, SuggestsOnlyAboveTheThreshold) {
  EXPECT_EQ(similar_long_option("hf-rep"), "--hf-repo");
  EXPECT_EQ(similar_long_option("drop-wallett"), "--drop-wallet");
  EXPECT_EQ(similar_long_option("hlep"), "--help");
  EXPECT_EQ(similar_long_option("xyz"), std::nullopt);
}

TEST(CommandLine, HugeAndManyArgumentsStayBounded) {
  // Has to outlive argv, which holds only a view of it.
  const std::string long_value(1 << 20, 'w');
  std::vector<std::string_view> argv{"x", "--phrase", long_value};
  CommandLineOutcome outcome = interpret(argv);
  ASSERT_TRUE(std::holds_alternative<Args>(outcome));
  // Equal sizes show that nothing was cut off, and a failure does not print a megabyte of text.
  EXPECT_EQ(std::get<Args>(outcome).phrase->view().size(), long_value.size());

  std::vector<std::string_view> many{"x"};
  for (int i = 0; i < 5000; ++i) many.push_back("--phrase=a");
  // The second "--phrase=a" is already a repetition, so the outcome is a usage error and not Args.
  const Printout printout = std::get<Printout>(interpret(many));
  EXPECT_EQ(printout.exit_status, 2);
}

}  // namespace
}  // namespace rr::cli
