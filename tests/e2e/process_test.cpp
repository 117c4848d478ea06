// How the process ends: exit codes, the closing pause and the one ERROR line of a failed command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "harness.hpp"

namespace e2e {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A command that fails: nothing listens on port 1.
const std::vector<std::string> failing_command{"--auth-server", "http://127.0.0.1:1", "update"};

TEST(ProcessEnd, HelpAndVersionPrintToStandardOutputWithoutPause) {
  Sandbox box;
  auto version = box.run({.args = {"--version"}});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "virovudized-cli 1.7.0\n");
  auto help = box.run({.args = {"--help"}});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("virovudized-cli 1.7.0"));
  EXPECT_THAT(help.err, IsEmpty());
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, CommandLineErrorExitsWithTwoWithoutPause) {
  Sandbox box;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"launch", "--version"},
                                               {"update", "--dry", "--dry"}, {"launch", "signout"},
                                               {"--data", "\xFF\xFE"}}) {
    auto result = box.run({.args = args});
    EXPECT_EQ(result.exit_code, 2) << args[0];
    EXPECT_THAT(result.err, HasSubstr("--help"));
    EXPECT_THAT(result.out, IsEmpty());
  }
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, FailedCommandWritesOneErrorLineThenPausesAndExitsZero) {
  Sandbox box;
  auto result = box.run({.args = failing_command});
  EXPECT_EQ(result.exit_code, 0);
  const std::regex error_line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR virovudized_cli\] .+)");
  int error_lines = 0;
  for (const auto& line : lines_of(result.err)) error_lines += std::regex_match(line, error_line);
  EXPECT_EQ(error_lines, 1) << result.err;
  EXPECT_EQ(box.pause_calls(), std::vector<std::string>{"/c pause"});
}

TEST(ProcessEnd, FilterCanSilenceTheErrorLineButThePauseStillRuns) {
  Sandbox box;
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "virovudized_cli=off"}}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR")));
  EXPECT_EQ(box.pause_calls().size(), 1u);
}

TEST(ProcessEnd, WithoutAPauseProgramTheProcessEndsQuietly) {
  Sandbox box;
  box.remove_pause_program();
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "off"}}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, IsEmpty());
}

TEST(ProcessEnd, PanicExitsWith101WithoutPauseOrErrorLine) {
  Sandbox box;
  // The location file cannot be written over a folder of its name.
  std::filesystem::create_directory(box.executable_folder() / ".zarvolocation");
  auto result = box.run({.args = {"--data", (box.root() / "state").string(), "signout", "--offline"}});
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_THAT(result.err, HasSubstr("panicked"));
  EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR")));
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, FilterWarningsGoToStandardErrorBeforeAnyLine) {
  Sandbox box;
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "a/b/c"}}});
  EXPECT_THAT(result.err, testing::StartsWith("warning: invalid logging spec 'a/b/c', ignoring it (too many '/'s)\n"));
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli"));
}

}  // namespace
}  // namespace e2e
