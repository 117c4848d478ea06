/*
 * Tests cli::parse against small Definitions: option spellings (short clusters, attached values, =
 * forms), defaults, refusals with their messages, where --help and -V take effect, the built-in
 * help subcommand and the program name in usage lines. parse gets the whole word list with a
 * program path first. It returns Matches, holding top-level options, the chosen subcommand and
 * that subcommand's options, or an EarlyExit carrying text, an exit code and to_stderr. Refusals
 * use exit 2, while help and version use exit 0.
 */
#include "cli/parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cli {
namespace {

using testing::HasSubstr;
using Words = std::vector<std::string>;

// Each option reads as long name, short letter, value name, default and help. verbose has no value
// name, so it is a flag; out takes a value; level has no short form and defaults to "3".
Definition tool() {
  return {.name = "tool",
          .version = "0.1",
          .author = std::nullopt,
          .about = "A tool",
          .options = {{"verbose", 'v', std::nullopt, std::nullopt, "Say more"},
                      {"out", 'o', "OUT", std::nullopt, "Where to write"},
                      {"level", std::nullopt, "LEVEL", "3", std::nullopt}},
          .subcommands = {{"run", "Run it", {{"fast", 'f', std::nullopt, std::nullopt, "Hurry"}}}}};
}

// The last component of this path, tool-x, appears in usage lines, while the Definition's name and
// version appear in help and version text.
std::expected<Matches, EarlyExit> parse_words(Words words, const Definition& definition = tool()) {
  words.insert(words.begin(), "/usr/local/bin/tool-x");
  return parse(definition, words);
}

TEST(Parser, ShortClustersAndAttachedValues) {
  struct Case {
    Words words;
    bool verbose;
    std::string out;
  };
  // -vo= yields an empty value because one '=' after the short letter is removed, which is why
  // -o==x keeps "=x". --out run takes "run" as the value, so no subcommand starts.
  for (const Case& c : {Case{{"-vo", "file"}, true, "file"}, Case{{"-vofile"}, true, "file"},
                        Case{{"-vo="}, true, ""}, Case{{"-o", ""}, false, ""}, Case{{"--out", "run"}, false, "run"},
                        Case{{"-o==x"}, false, "=x"}, Case{{"--out=a=b"}, false, "a=b"}}) {
    auto matches = parse_words(c.words);
    ASSERT_TRUE(matches.has_value()) << c.words.front() << ": " << matches.error().text;
    EXPECT_EQ(matches->options.flag("verbose"), c.verbose) << c.words.front();
    EXPECT_EQ(matches->options.value("out"), c.out) << c.words.front();
    EXPECT_FALSE(matches->subcommand.has_value());
  }
}

// The top-level level option still gets its default "3" when the words chose run, whose own flags
// land separately in subcommand_options.
TEST(Parser, DefaultsFillMissingValuesOfEachCommand) {
  auto matches = parse_words({"run", "-f"});
  ASSERT_TRUE(matches.has_value());
  EXPECT_EQ(matches->options.value("level"), "3");
  EXPECT_EQ(matches->subcommand, "run");
  EXPECT_TRUE(matches->subcommand_options.flag("fast"));
  EXPECT_EQ(parse_words({"--level", "9"})->options.value("level"), "9");
  EXPECT_EQ(parse_words({})->options.value("level"), "3");
}

// The reported name drops the "=1" part, and the usage line belongs to run, the command whose
// words were being read.
TEST(Parser, ErrorNamesTheArgumentWithTheUsageOfItsCommand) {
  auto matches = parse_words({"run", "--bogus=1"});
  ASSERT_FALSE(matches.has_value());
  EXPECT_EQ(matches.error().text,
            "error: Found argument '--bogus' which wasn't expected, or isn't valid in this context\n"
            "\n"
            "USAGE:\n"
            "    tool-x run [OPTIONS]\n"
            "\n"
            "For more information try --help\n");
  EXPECT_TRUE(matches.error().to_stderr);
  EXPECT_EQ(matches.error().exit_code, 2);
}

// A short and a long spelling of one option count as the same option given twice. A word starting
// with a hyphen is not taken as a value, so "-o -" reports a missing value. "--verbose=" gives a
// flag an empty value, which is also refused.
TEST(Parser, RefusedWords) {
  struct Case {
    Words words;
    std::string message;
  };
  for (const Case& c : {
           Case{{"-o", "a", "--out", "b"}, "The argument '--out <OUT>' was provided more than once"},
           Case{{"-vv"}, "The argument '--verbose' was provided more than once"},
           Case{{"-o"}, "The argument '--out <OUT>' requires a value but none was supplied"},
           Case{{"-o", "-"}, "requires a value"},
           Case{{"--verbose="}, "The argument '--verbose' takes no value, but '' was supplied"},
           Case{{"-"}, "Found argument '-'"},
           Case{{"--"}, "Found argument '--'"},
           Case{{"run", "run"}, "Found argument 'run'"},
           Case{{"-x\xc3\xa9"}, "Found argument '-x'"},
           Case{{"-\xc3\xa9"}, "Found argument '-\xc3\xa9'"},
           Case{{"-\xe2\x82"}, "Found argument '-\xef\xbf\xbd'"},
           Case{{"--b\xff" "d"}, "Found argument '--b\xef\xbf\xbd"
                                    "d'"},
           Case{{"-o\xff"}, "Invalid UTF-8 was detected in one or more arguments"},
           Case{{"help", "run", "fast"}, "The subcommand 'fast' wasn't recognized"},
           Case{{"help", "--out"}, "Found argument '--out'"},
       }) {
    // Bytes that are not UTF-8 in an option name are echoed replaced in the message, while such
    // bytes in a value produce the Invalid UTF-8 message instead.
    auto matches = parse_words(c.words);
    ASSERT_FALSE(matches.has_value()) << c.words.front();
    EXPECT_EQ(matches.error().exit_code, 2) << c.words.front();
    EXPECT_THAT(matches.error().text, HasSubstr(c.message));
  }
}

// Words are read left to right and the first decisive one wins. --help before an unknown option
// exits 0, and after it exits 2. V inside the cluster -vV prints the version. In "-o --help" the
// option lacks a value, so --help is never acted on.
TEST(Parser, HelpAndVersionActWhereTheyAppear) {
  EXPECT_EQ(parse_words({"--help", "--bogus"}).error().exit_code, 0);
  EXPECT_EQ(parse_words({"--bogus", "--help"}).error().exit_code, 2);
  EXPECT_EQ(parse_words({"-vV"}).error().text, "tool 0.1\n");
  EXPECT_EQ(parse_words({"-o", "--help"}).error().exit_code, 2);
}

// The built-in help subcommand describes itself with a repeatable SUBCOMMAND argument, and its
// usage line uses the program path's name.
TEST(Parser, HelpOfTheHelpSubcommandDescribesItsArgument) {
  auto matches = parse_words({"help", "help"});
  ASSERT_FALSE(matches.has_value());
  EXPECT_EQ(matches.error().text,
            "tool-help\n"
            "Print this message or the help of the given subcommand(s)\n"
            "\n"
            "USAGE:\n"
            "    tool-x help [SUBCOMMAND]...\n"
            "\n"
            "ARGS:\n"
            "    <SUBCOMMAND>...    The subcommand whose help message to display\n");
}

// With no version and no subcommands, -V and help become unknown arguments, and the help lists
// only the defined option plus -h, with no [SUBCOMMAND] in usage.
TEST(Parser, WithoutVersionOrSubcommandsNeitherIsAdded) {
  Definition bare{.name = "bare",
                 .version = std::nullopt,
                 .author = std::nullopt,
                 .about = "Bare",
                 .options = {{"out", 'o', "OUT", std::nullopt, "Where"}},
                 .subcommands = {}};
  EXPECT_EQ(parse_words({"-V"}, bare).error().exit_code, 2);
  EXPECT_EQ(parse_words({"help"}, bare).error().exit_code, 2);
  EXPECT_EQ(parse_words({"--help"}, bare).error().text,
            "bare\n"
            "Bare\n"
            "\n"
            "USAGE:\n"
            "    tool-x [OPTIONS]\n"
            "\n"
            "OPTIONS:\n"
            "    -o, --out <OUT>    Where\n"
            "    -h, --help         Print help information\n");
}

// An empty word list, without even a program path, parses without error. An empty path or just "/"
// has no last component, so usage falls back to the Definition's name.
TEST(Parser, ProgramNameFallsBackToTheDefinitionsName) {
  EXPECT_TRUE(parse(tool(), {}).has_value());
  for (const char* path : {"", "/"}) {
    auto matches = parse(tool(), {path, "--bogus"});
    ASSERT_FALSE(matches.has_value());
    EXPECT_THAT(matches.error().text, HasSubstr("USAGE:\n    tool [OPTIONS] [SUBCOMMAND]\n"));
  }
}

// Every single byte, alone and after one or two hyphens, ends in a result and never a crash.
TEST(Parser, AnyByteIsHandled) {
  // 256 byte values in five word shapes, including after -o and after run, give 1280 parses; each
  // must either succeed or exit with 0 or 2.
  for (int byte = 0; byte < 256; ++byte) {
    std::string b(1, static_cast<char>(byte));
    for (const Words& words : {Words{b}, Words{"-" + b}, Words{"--" + b}, Words{"-o" + b}, Words{"run", "-" + b}}) {
      auto matches = parse_words(words);
      if (!matches) {
        EXPECT_THAT(matches.error().exit_code, testing::AnyOf(0, 2));
      }
    }
  }
}

}  // namespace
}  // namespace cli
