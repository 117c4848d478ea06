/*
 * Covers process helpers. It splits search-path lists, builds a child environment over the
 * inherited one, runs a platform script in a given folder with a given environment, and reports a
 * program that cannot start. The variables set here are process-wide, and environment_with reads
 * them from the current process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/process.hpp"
#include "platform/system.hpp"
#include "support/scratch.hpp"

namespace {

// Sets or overwrites a variable of this process so that environment_with inherits it.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

// Decided at compile time from the path separator, since the list separator and case rules differ
// by platform.
constexpr bool windows = std::filesystem::path::preferred_separator == '\\';

TEST(SearchPath, NamesEachNonEmptyEntryInOrder) {
  const char separator = windows ? ';' : ':';
  // Gives "first", an empty entry, "second" and a trailing empty entry; both empty entries must be
  // dropped.
  const std::string list = std::string("first") + separator + separator + "second" + separator;
  const std::vector<std::filesystem::path> expected{"first", "second"};
  EXPECT_EQ(platform::search_path_folders(list), expected);
  EXPECT_TRUE(platform::search_path_folders("").empty());
}

TEST(Environment, VariablesReplaceInheritedOnesAndFollowInTheirOrder) {
  set_variable("PLATFORM_TEST_KEPT", "kept");
  set_variable("PLATFORM_TEST_REPLACED", "old");
  set_variable("platform_test_other_case", "old");
  // Given variables replace inherited ones of the same name and are appended in the order given,
  // so the three land at end - 3, end - 2 and end - 1.
  const auto environment = platform::environment_with({{"PLATFORM_TEST_REPLACED", "new"},
                                                       {"PLATFORM_TEST_OTHER_CASE", "new"},
                                                       {"PLATFORM_TEST_ADDED", ""}});
  // Gives the index of an exact "NAME=value" entry, or end when it is absent.
  auto position = [&](const std::string& entry) { return std::ranges::find(environment, entry) - environment.begin(); };
  const auto end = static_cast<std::ptrdiff_t>(environment.size());
  EXPECT_LT(position("PLATFORM_TEST_KEPT=kept"), end);
  EXPECT_EQ(position("PLATFORM_TEST_REPLACED=old"), end);
  EXPECT_EQ(position("PLATFORM_TEST_REPLACED=new"), end - 3);
  EXPECT_EQ(position("PLATFORM_TEST_OTHER_CASE=new"), end - 2);
  EXPECT_EQ(position("PLATFORM_TEST_ADDED="), end - 1);
  // Windows names compare without regard to case; POSIX names exactly.
  EXPECT_EQ(position("platform_test_other_case=old") == end, windows);
}

// The system's interpreter runs a script in the working folder with the environment given, and
// its exit code comes back.
TEST(Script, RunsInTheWorkingFolderWithTheEnvironmentAndGivesItsExitCode) {
  testsupport::ScratchFolder folder;
  // Both scripts write PROBE to "seen" and exit with 3; script_command picks whichever the
  // platform runs.
  testsupport::write_file(folder.path() / "probe.sh", "echo \"$PROBE\" > seen\nexit 3\n");
  testsupport::write_file(folder.path() / "probe.bat", "@echo off\r\necho %PROBE%>seen\r\nexit /b 3\r\n");
  // The name is given without an extension and is looked up in the given folder using the current
  // PATH.
  const auto command =
      platform::script_command("probe", platform::environment_variable("PATH").value_or(""), folder.path());
  ASSERT_TRUE(command.interpreter);
  const platform::SpawnOptions options{.environment = platform::environment_with({{"PROBE", "given"}}),
                                       .working_folder = folder.path()};
  const auto ended = platform::run_and_wait(*command.interpreter, command.arguments, options);
  ASSERT_TRUE(ended) << ended.error().error.message();
  EXPECT_EQ(*ended, 3);
  // The batch file ends lines with CR LF and the shell script with LF, so trailing line endings
  // are stripped before comparing.
  std::string seen = testsupport::read_file(folder.path() / "seen");
  while (!seen.empty() && (seen.back() == '\n' || seen.back() == '\r')) seen.pop_back();
  EXPECT_EQ(seen, "given");
}

TEST(Script, AProgramThatCannotStartFailsAtTheStart) {
  testsupport::ScratchFolder folder;
  // The error must say that the failure came at the Start stage and that the program was not
  // found, rather than reporting an exit code.
  const auto ended = platform::run_and_wait(folder.path() / "missing", {});
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().stage, platform::RunFailure::Stage::Start);
  EXPECT_EQ(ended.error().error.kind(), platform::IoKind::NotFound);
}

}  // namespace
