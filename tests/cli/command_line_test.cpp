/*
 * Checks parse_command_line, which takes the whole word list with the program path first and
 * returns either CliArgs or an early exit holding text, an exit code and a to_stderr flag. A
 * parameter table pairs word lists with the expected records or with an exit code. Exit 2 means an
 * error on standard error that ends in the usage line and a --help hint, and 0 means help or
 * version text on standard output. Separate tests pin the exact help of a subcommand, the
 * top-level help with the program path's own name in its usage line, the version text and the
 * refusal of values that are not UTF-8.
 */
#include "main/cli.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace virovudized::app {
namespace {

using testing::HasSubstr;
using Words = std::vector<std::string>;

// Prepends a program path the way argv[0] would hold it, because the parser is given the whole
// list and every table row leaves it out.
Words command_line(Words words) {
  words.insert(words.begin(), "/opt/game/virovudized-cli");
  return words;
}

const std::string default_server = "https://auth.zozevozezad.example";

// Expected records for a parse that chose a subcommand: no data folder unless a test passes one,
// and always the default authentication server.
CliArgs with_command(Commands command, std::optional<std::filesystem::path> data = std::nullopt) {
  return {std::move(data), default_server, std::move(command)};
}

struct Case {
  Words words;
  std::variant<CliArgs, int> expected;  // the records, or the exit code of an early exit
};

// gtest prints this for a failing parameter, so the report shows the quoted words instead of the
// raw bytes of the Case.
void PrintTo(const Case& c, std::ostream* out) {
  *out << "words:";
  for (const std::string& word : c.words) *out << " " << testing::PrintToString(word);
}

class CommandLineTable : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, ParsesOrExits) {
  const Case& c = GetParam();
  auto parsed = parse_command_line(command_line(c.words));
  if (const CliArgs* expected = std::get_if<CliArgs>(&c.expected)) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(*parsed, *expected);
    return;
  }
  ASSERT_FALSE(parsed.has_value());
  int exit_code = std::get<int>(c.expected);
  EXPECT_EQ(parsed.error().exit_code, exit_code);
  // Only errors, with exit 2, go to standard error; help and version texts, with exit 0, go to
  // standard output.
  EXPECT_EQ(parsed.error().to_stderr, exit_code == 2);
  if (exit_code == 2) {
    EXPECT_THAT(parsed.error().text, HasSubstr("\n\nUSAGE:\n    virovudized-cli "));
    EXPECT_THAT(parsed.error().text, testing::EndsWith("\n\nFor more information try --help\n"));
  }
}

LaunchArgs launch_with(auto change) {
  LaunchArgs args;
  change(args);
  return args;
}

// Global options such as --data must come before the subcommand. A value starting with a hyphen is
// only taken in the --name=value form, so "--additional-args -Xss4M" fails while the attached form
// passes. Repeated options, a value given to a flag, --version after a subcommand, a second
// subcommand and a misspelt one all give 2.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTable,
    testing::Values(
        Case{{}, CliArgs{std::nullopt, default_server, std::nullopt}},
        Case{{"--data="}, CliArgs{std::filesystem::path(""), default_server, std::nullopt}},
        Case{{"launch", "--data", "somewhere"}, 2},
        Case{{"--data", "somewhere", "launch"}, with_command(LaunchCommand{LaunchArgs{}}, "somewhere")},
        Case{{"-d", "here", "--auth-server", "http://127.0.0.1:8080"},
             CliArgs{std::filesystem::path("here"), "http://127.0.0.1:8080", std::nullopt}},
        Case{{"launch", "--additional-args", "-Xss4M"}, 2},
        Case{{"launch", "--additional-args=-Xss4M"},
             with_command(LaunchCommand{launch_with([](LaunchArgs& a) { a.additional_args = "-Xss4M"; })})},
        Case{{"launch", "-u", "name", "-p", "secret word"}, with_command(LaunchCommand{launch_with([](LaunchArgs& a) {
               // The password contains a space but stays one value, because it arrives as a single
               // word.
               a.user = "name";
               a.password = "secret word";
             })})},
        Case{{"launch", "--user=name"}, with_command(LaunchCommand{launch_with([](LaunchArgs& a) { a.user = "name"; })})},
        Case{{"launch", "-uname"}, with_command(LaunchCommand{launch_with([](LaunchArgs& a) { a.user = "name"; })})},
        Case{{"launch", "-u=name"}, with_command(LaunchCommand{launch_with([](LaunchArgs& a) { a.user = "name"; })})},
        Case{{"launch", "--offline", "--no-update", "--nix", "--min-memory", "1G", "--max-memory=8G", "--java-path",
              "/usr/bin/java", "--additional-args="},
             with_command(LaunchCommand{{true, true, std::nullopt, std::nullopt, "1G", "8G", "", "/usr/bin/java", true}})},
        Case{{"update", "--dry", "--dry"}, 2},
        Case{{"update", "--dry=x"}, 2},
        Case{{"update"}, with_command(UpdateCommand{false})},
        Case{{"update", "--dry"}, with_command(UpdateCommand{true})},
        Case{{"register", "-u", "a", "--password", "b"}, with_command(RegisterCommand{"a", "b"})},
        Case{{"signout", "--offline"}, with_command(SignoutCommand{true})},
        Case{{"change-password", "-u", "a", "-p", "b", "-n", "c"}, with_command(ChangePasswordCommand{"a", "b", "c"})},
        Case{{"change-password", "--new-password", "c"},
             with_command(ChangePasswordCommand{std::nullopt, std::nullopt, "c"})},
        Case{{"register", "--help"}, 0},
        Case{{"-V"}, 0},
        Case{{"help"}, 0},
        Case{{"launch", "--version"}, 2},
        Case{{"launch", "signout"}, 2},
        Case{{"--user", "a", "launch"}, 2},
        Case{{"--data"}, 2},
        Case{{"lanch"}, 2},
        Case{{"--data", "a", "--data", "b"}, 2}));

// Options without help text get no description column; only the built-in -h line has one, aligned
// after the longest option.
TEST(CommandLine, RegisterHelpShowsItsOptionsWithoutHelpTexts) {
  auto parsed = parse_command_line(command_line({"register", "--help"}));
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().text,
            "virovudized-cli-register\n"
            "Register new user\n"
            "\n"
            "USAGE:\n"
            "    virovudized-cli register [OPTIONS]\n"
            "\n"
            "OPTIONS:\n"
            "    -u, --user <USER>\n"
            "    -p, --password <PASSWORD>\n"
            "    -h, --help                   Print help information\n");
}

// Both routes must produce identical text; the two substrings pin the column width and the
// [default: 512M] suffix taken from the option's default.
TEST(CommandLine, HelpSubcommandGivesTheSubcommandsOwnHelp) {
  auto via_subcommand = parse_command_line(command_line({"help", "launch"}));
  auto via_option = parse_command_line(command_line({"launch", "--help"}));
  ASSERT_FALSE(via_subcommand.has_value());
  ASSERT_FALSE(via_option.has_value());
  EXPECT_EQ(via_subcommand.error().text, via_option.error().text);
  EXPECT_THAT(via_option.error().text,
              HasSubstr("    -p, --password <PASSWORD>                  Which password to use on login. Not recommended "
                        "as it stored in CLI history in plain text\n"));
  EXPECT_THAT(via_option.error().text,
              HasSubstr("        --min-memory <MIN_MEMORY>              Minimum memory for Java [default: 512M]\n"));
}

TEST(CommandLine, TopLevelHelpNamesTheProgramAuthorAndDefaults) {
  // This path differs from command_line's, so the USAGE line shows the last path component while
  // the first line keeps the fixed program name and version.
  auto parsed = parse_command_line({"/opt/game/renamed-launcher", "-h"});
  ASSERT_FALSE(parsed.has_value());
  const std::string& text = parsed.error().text;
  EXPECT_TRUE(text.starts_with("virovudized-cli 1.7.0\nZozevozezad team <team@zozevozezad.example>\n"
                               "Allows to launch Zozevozezad client and update it. See https://zozevozezad.example\n"))
      << text;
  EXPECT_THAT(text, HasSubstr("USAGE:\n    renamed-launcher [OPTIONS] [SUBCOMMAND]\n"));
  EXPECT_THAT(text, HasSubstr("    -d, --data <DATA>                  Where to place client data. Default is "
                              "USER_HOME/.zozevozezad for Linux and ./.zozevozezad for Windows\n"));
  EXPECT_THAT(text, HasSubstr("        --auth-server <AUTH_SERVER>    URL to authentification server. You should specify "
                              "the option only when there are some DNS issues with default one "
                              "[default: https://auth.zozevozezad.example]\n"));
  EXPECT_THAT(text, HasSubstr("    change-password    Change password for user\n"));
}

// Version text goes to standard output, unlike errors.
TEST(CommandLine, VersionIsNameAndVersion) {
  auto parsed = parse_command_line(command_line({"--version"}));
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().text, "virovudized-cli 1.7.0\n");
  EXPECT_FALSE(parsed.error().to_stderr);
}

TEST(CommandLine, ValueThatIsNotUtf8IsRefused) {
  // One row puts the bad byte in a subcommand option value and the other in a global option value;
  // both must end with exit 2 and the Invalid UTF-8 message.
  for (const Words& words : {Words{"launch", "--user=na\xffme"}, Words{"--data", "\xc3"}}) {
    auto parsed = parse_command_line(command_line(words));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().exit_code, 2);
    EXPECT_THAT(parsed.error().text, HasSubstr("Invalid UTF-8"));
  }
}

}  // namespace
}  // namespace virovudized::app
