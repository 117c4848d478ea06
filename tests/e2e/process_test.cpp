// How the process ends: exit codes, the closing pause and the one ERROR line of a failed command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "harness.hpp"
#include "test_server.hpp"

namespace e2e {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// Splits at '\n'; a final newline adds no empty line.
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
  // Help and version both print to standard output, exit 0 and never run the pause program.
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
  // Each is a command-line error: an unknown flag, --version after a subcommand, a repeated flag,
  // a second subcommand word, and a --data value that is not valid UTF-8.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"launch", "--version"},
                                               {"update", "--dry", "--dry"}, {"launch", "signout"},
                                               {"--data", "\xFF\xFE"}}) {
    auto result = box.run({.args = args});
    // args[0] names the failing case in the test output.
    EXPECT_EQ(result.exit_code, 2) << args[0];
    EXPECT_THAT(result.err, HasSubstr("--help"));
    EXPECT_THAT(result.out, IsEmpty());
  }
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, FailedCommandWritesOneErrorLineThenPausesAndExitsOne) {
  Sandbox box;
  auto result = box.run({.args = failing_command});
  EXPECT_EQ(result.exit_code, 1);
  // regex_match needs the whole line: a bracketed UTC timestamp, the level and target, then some
  // message.
  const std::regex error_line(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR virovudized_cli\] .+)");
  int error_lines = 0;
  // Each bool adds 0 or 1, so this counts the matching lines.
  for (const auto& line : lines_of(result.err)) error_lines += std::regex_match(line, error_line);
  EXPECT_EQ(error_lines, 1) << result.err;
  // Run once with exactly "/c pause" as its arguments.
  EXPECT_EQ(box.pause_calls(), std::vector<std::string>{"/c pause"});
}

TEST(ProcessEnd, FilterCanSilenceTheErrorLineButThePauseStillRuns) {
  Sandbox box;
  // Turning off the virovudized_cli target hides the ERROR line, but the exit code and the pause
  // are unchanged.
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "virovudized_cli=off"}}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR")));
  EXPECT_EQ(box.pause_calls().size(), 1u);
}

TEST(ProcessEnd, WithoutAPauseProgramTheProcessEndsQuietly) {
  Sandbox box;
  // With no pause program and all logging off, the failure still exits 1, and the missing program
  // adds nothing to standard error.
  box.remove_pause_program();
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "off"}}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, IsEmpty());
}

// The exit code alone tells a script how the run ended; every command that ran pauses.
TEST(ProcessEnd, ExitCodeTellsFailureFromSuccess) {
  // One server for all cases. register accepts, and change-password answers 200 with an error
  // body, which must still count as a refusal.
  test_server::Server server;
  server.script("/authserver/register", {{200, "null"}});
  server.script("/authserver/change-password", {{200, R"({"error":"ForbiddenOperationException","errorMessage":"no"})"}});
  const std::string auth = server.base_url();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    int exit_code;
    bool pauses;
  };
  const std::vector<Case> cases{
      {"server unreachable", failing_command, {}, 1, true},
      {"failure with its ERROR line filtered out", failing_command, {{"VIROVUDIZED_LOG", "virovudized_cli=off"}}, 1,
       true},
      {"no state to sign out of", {"--data", "missing", "signout", "--offline"}, {}, 1, true},
      {"server refuses", {"--auth-server", auth, "change-password", "-u", "a", "-p", "b", "-n", "c"}, {}, 1, true},
      {"server accepts", {"--auth-server", auth, "register", "-u", "a", "-p", "b"}, {}, 0, true},
      {"help", {"--help"}, {}, 0, false},
      {"help of a subcommand", {"help", "update"}, {}, 0, false},
      {"version", {"--version"}, {}, 0, false},
      {"words that do not fit", {"update", "--bogus"}, {}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sandbox per case, so pause_calls counts only this run's pauses.
    Sandbox box;
    auto result = box.run({.args = c.args, .environment = c.environment});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_EQ(box.pause_calls().size(), c.pauses ? 1u : 0u);
  }
}

TEST(ProcessEnd, HelpAndVersionExitZeroWhenStandardOutputTakesNothing) {
  Sandbox box;
  // Neither a missing descriptor 1 nor writes that fail turn help or version into an error: the
  // exit stays 0 and standard error stays empty.
  for (auto output : {StandardOutput::Closed, StandardOutput::Full}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"help", "launch"}}) {
      SCOPED_TRACE(args[0]);
      auto result = box.run({.args = args, .standard_output = output});
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_THAT(result.err, IsEmpty());
    }
  }
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, PanicExitsWith101WithoutPauseOrErrorLine) {
  Sandbox box;
  // The location file cannot be written over a folder of its name.
  std::filesystem::create_directory(box.executable_folder() / ".zarvolocation");
  auto result = box.run({.args = {"--data", (box.root() / "state").string(), "signout", "--offline"}});
  // A panic exits with 101 and writes "panicked", with no ERROR line and no pause.
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_THAT(result.err, HasSubstr("panicked"));
  EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR")));
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST(ProcessEnd, FilterWarningsGoToStandardErrorBeforeAnyLine) {
  Sandbox box;
  // "a/b/c" has too many '/'s, so the spec is dropped with a warning written before any log line.
  // Default logging then still shows the ERROR line.
  auto result = box.run({.args = failing_command, .environment = {{"VIROVUDIZED_LOG", "a/b/c"}}});
  EXPECT_THAT(result.err, testing::StartsWith("warning: invalid logging spec 'a/b/c', ignoring it (too many '/'s)\n"));
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli"));
}

}  // namespace
}  // namespace e2e
