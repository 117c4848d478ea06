/*
 * Checks format_line and the two helpers that decide on colour. A line is a bracketed UTC
 * timestamp to the second, a level name padded to five characters and the target, followed by the
 * message, whose later lines are indented by four spaces.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "log/logger.hpp"

namespace logging {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The lines show :22Z, so the 999 ms part is dropped rather than rounded.
const system_clock::time_point late_in_a_second = sys_days{2022y / May / 29} + 16h + 37min + 22s + 999ms;

struct PlainCase {
  Level level;
  std::string_view target;
  std::string_view message;
  std::string_view expected;
};

TEST(LineFormat, PlainLines) {
  // An empty target still leaves the padded level's blank before the bracket. An empty message
  // still gets its separating space and newline.
  const PlainCase cases[] = {
      {Level::Info, "virovudized::launch", "Logged in",
       "[2022-05-29T16:37:22Z INFO  virovudized::launch] Logged in\n"},
      {Level::Error, "virovudized_cli", "Failed", "[2022-05-29T16:37:22Z ERROR virovudized_cli] Failed\n"},
      {Level::Warn, "", "no target", "[2022-05-29T16:37:22Z WARN ] no target\n"},
      {Level::Debug, "t", "one\ntwo\nthree", "[2022-05-29T16:37:22Z DEBUG t] one\n    two\n    three\n"},
      {Level::Trace, "t", "", "[2022-05-29T16:37:22Z TRACE t] \n"},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(format_line(c.level, c.target, c.message, late_in_a_second, false), c.expected);
  }
  // The clock's zero point prints as the Unix epoch.
  EXPECT_EQ(format_line(Level::Info, "t", "m", system_clock::time_point{}, false),
            "[1970-01-01T00:00:00Z INFO  t] m\n");
}

TEST(LineFormat, ColouredPiecesAreTheBracketsAndThePaddedLevel) {
  // Only the two brackets and the padded level name are wrapped in escape sequences. The
  // timestamp, target and message stay plain.
  const std::string open = "\x1b[0m\x1b[38;5;8m[\x1b[0m";
  const std::string close = "\x1b[0m\x1b[38;5;8m]\x1b[0m";
  const std::pair<Level, std::string> levels[] = {
      {Level::Error, "\x1b[0m\x1b[1m\x1b[31mERROR\x1b[0m"}, {Level::Warn, "\x1b[0m\x1b[33mWARN \x1b[0m"},
      {Level::Info, "\x1b[0m\x1b[32mINFO \x1b[0m"},         {Level::Debug, "\x1b[0m\x1b[34mDEBUG\x1b[0m"},
      {Level::Trace, "\x1b[0m\x1b[36mTRACE\x1b[0m"},
  };
  for (const auto& [level, coloured_name] : levels) {
    EXPECT_EQ(format_line(level, "virovudized_cli", "a\nb", late_in_a_second, true),
              open + "2022-05-29T16:37:22Z " + coloured_name + " virovudized_cli" + close + " a\n    b\n");
  }
}

TEST(ColourChoice, StyleNamesAreComparedExactly) {
  // Only the three lower-case names are recognised. Anything else, including an unset value, gives
  // Auto.
  EXPECT_EQ(colour_style("always"), ColourStyle::Always);
  EXPECT_EQ(colour_style("never"), ColourStyle::Never);
  EXPECT_EQ(colour_style("auto"), ColourStyle::Auto);
  EXPECT_EQ(colour_style("ALWAYS"), ColourStyle::Auto);
  EXPECT_EQ(colour_style("always "), ColourStyle::Auto);
  EXPECT_EQ(colour_style(std::nullopt), ColourStyle::Auto);
}

struct ColourCase {
  ColourStyle style;
  bool terminal;
  std::optional<std::string> term;
  bool no_color;
  bool colour;
};

TEST(ColourChoice, AutoNeedsATerminalThatIsNotDumbAndNoNoColor) {
  // Always and Never ignore the terminal, TERM and NO_COLOR. Auto needs a terminal, TERM unset or
  // other than dumb, and NO_COLOR not set.
  const ColourCase cases[] = {
      {ColourStyle::Always, false, "dumb", true, true},   {ColourStyle::Never, true, "xterm", false, false},
      {ColourStyle::Auto, true, "xterm", false, true},    {ColourStyle::Auto, true, std::nullopt, false, true},
      {ColourStyle::Auto, true, "dumb", false, false},    {ColourStyle::Auto, true, "xterm", true, false},
      {ColourStyle::Auto, false, "xterm", false, false},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(use_colour(c.style, c.terminal, c.term, c.no_color), c.colour)
        << static_cast<int>(c.style) << " terminal=" << c.terminal << " TERM=" << c.term.value_or("(unset)")
        << " NO_COLOR=" << c.no_color;
  }
}

}  // namespace
}  // namespace logging
