/*
 * Checks the global logger. It covers CapturedLines scopes that install a filter and collect
 * lines, the logging macros, and init_from_environment, which runs in a forked child so that its
 * installation ends with that child.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log/log.hpp"
#include "log/testing.hpp"

namespace logging {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::CapturedLines;
using testing::Line;

TEST(CapturedLines, AppliesItsFilterAndRestoresTheOuterLogger) {
  // CapturedLines changes detail::max_level while it is alive, so the value is compared again
  // after both scopes end.
  const Level initial = detail::max_level;
  {
    CapturedLines outer("virovudized=info,virovudized::launch=error");
    EXPECT_TRUE(enabled(Level::Info));
    EXPECT_FALSE(enabled(Level::Debug));
    LOG_INFO("virovudized::launch", "dropped by its target's directive");
    LOG_ERROR("virovudized::launch", "kept {}", 1);
    {
      // The inner capture takes over until its scope ends, so its error line is missing from
      // outer.lines().
      CapturedLines inner("error");
      EXPECT_FALSE(enabled(Level::Info));
      LOG_ERROR("virovudized_cli", "inner");
    }
    EXPECT_TRUE(enabled(Level::Info));
    LOG_INFO("virovudized_cli", "kept {}", 2);
    EXPECT_THAT(outer.lines(), ElementsAre(Line{Level::Error, "virovudized::launch", "kept 1"},
                                           Line{Level::Info, "virovudized_cli", "kept 2"}));
  }
  EXPECT_EQ(detail::max_level, initial);
}

TEST(CapturedLines, ArgumentsOfADisabledLineAreNotEvaluated) {
  CapturedLines captured("error");
  int evaluated = 0;
  // The filter rejects the Info line, so its ++evaluated must not run.
  LOG_INFO("virovudized_cli", "{}", ++evaluated);
  LOG_ERROR("virovudized_cli", "{}", ++evaluated);
  EXPECT_EQ(evaluated, 1);
  EXPECT_THAT(captured.messages(), ElementsAre("1"));
}

// Runs the installation in a child whose standard error is a file, and returns that file.
std::string error_stream_of_child(const std::optional<std::string>& filter, const std::optional<std::string>& style) {
  // The file is opened before fork, so parent and child share it and its offset. The parent
  // therefore rewinds it before reading.
  FILE* file = std::tmpfile();
  const pid_t child = ::fork();
  // The child ends with _exit so that it skips the exit handlers and test framework inherited from
  // the parent.
  if (child == 0) {
    // The environment changes happen in the child only. NO_COLOR is cleared so that it cannot
    // suppress colour.
    const auto set = [](const char* name, const std::optional<std::string>& value) {
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    };
    set("VIROVUDIZED_LOG", filter);
    set("VIROVUDIZED_LOG_STYLE", style);
    ::unsetenv("NO_COLOR");
    ::dup2(::fileno(file), STDERR_FILENO);
    init_from_environment();
    LOG_ERROR("virovudized_cli", "Command failed");
    LOG_INFO("virovudized::launch", "Logged in\nas Steve");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string contents;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) contents += static_cast<char>(c);
  std::fclose(file);
  return contents;
}

TEST(InstalledLogger, StyleAlwaysColoursAFileAndAutoDoesNot) {
  // Standard error is a file, so only always colours it. ALWAYS is not an exact match and behaves
  // like auto.
  EXPECT_THAT(error_stream_of_child(std::nullopt, "always"), HasSubstr("\x1b[0m\x1b[1m\x1b[31mERROR\x1b[0m"));
  for (const char* style : {"auto", "ALWAYS", "never"}) {
    const std::string written = error_stream_of_child(std::nullopt, style);
    EXPECT_THAT(written, Not(HasSubstr("\x1b"))) << style;
    EXPECT_THAT(written, HasSubstr("Z ERROR virovudized_cli] Command failed\n[")) << style;
    EXPECT_THAT(written, HasSubstr("Z INFO  virovudized::launch] Logged in\n    as Steve\n")) << style;
  }
}

TEST(InstalledLogger, FilterWarningsComeFirstAndUncoloured) {
  // Dropping a/b/c leaves an error-only filter, so the warning comes first, then the coloured
  // Error line, with no Info line.
  const std::string written = error_stream_of_child("a/b/c", "always");
  EXPECT_THAT(written, ::testing::StartsWith("warning: invalid logging spec 'a/b/c', ignoring it (too many '/'s)\n"
                                             "\x1b[0m\x1b[38;5;8m[\x1b[0m"));
  EXPECT_THAT(written, HasSubstr("Command failed"));
  EXPECT_THAT(written, Not(HasSubstr("Logged in")));
  // Off for virovudized_cli is the only directive, so neither line is written.
  EXPECT_EQ(error_stream_of_child("virovudized_cli=off", "never"), "");
}

}  // namespace
}  // namespace logging
