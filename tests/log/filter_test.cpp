/*
 * Checks parse_filter and the Filter it builds. Each case runs the eight sample lines through
 * admits and compares the written indices, the maximum level and the warnings. Directives are
 * separated by commas. Each directive is a level, a target or target=level, optionally followed by
 * /regex, which is matched against the message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/logger.hpp"

namespace logging {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct SampleLine {
  Level level;
  std::string_view target;
  std::string_view message;
};

const SampleLine sample_lines[] = {
    {Level::Error, "virovudized_cli", "Signout refused"},        // 0
    {Level::Info, "virovudized_cli", "Registered!"},             // 1
    {Level::Info, "virovudized::launch", "Logged in"},           // 2
    {Level::Error, "virovudized::state", "Logged state broken"},  // 3
    {Level::Debug, "virovudized::launch", "Logged token"},       // 4
    {Level::Trace, "virovudized::update", "entry copied"},       // 5
    {Level::Info, "other::crate", "Logged elsewhere"},           // 6
    {Level::Error, "other::crate", "connection reset"},          // 7
};

// Returns the indices of admitted sample lines in table order.
std::vector<int> written_lines(const Filter& filter) {
  std::vector<int> written;
  for (int i = 0; i < static_cast<int>(std::size(sample_lines)); ++i) {
    const SampleLine& line = sample_lines[i];
    if (filter.admits(line.level, line.target, line.message)) written.push_back(i);
  }
  return written;
}

struct FilterCase {
  std::optional<std::string> variable;
  Level max_level;
  std::vector<int> written;
  std::vector<std::string> warnings;
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << '"' << c.variable.value_or("(unset)") << '"'; }

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, WritesTheExpectedLinesAndWarnings) {
  const FilterCase& c = GetParam();
  const ParsedFilter parsed = parse_filter(filter_text(c.variable));
  EXPECT_EQ(parsed.filter.max_level(), c.max_level);
  EXPECT_THAT(written_lines(parsed.filter), ElementsAreArray(c.written));
  EXPECT_THAT(parsed.warnings, ElementsAreArray(c.warnings));
}

const std::vector<int> every_error = {0, 3, 7};

// An unset value, or one that is not valid UTF-8, gives info for every target, while an empty
// value admits only errors. Targets match by prefix with no :: boundary, so virovudized also
// admits virovudized_cli. A bare word that is not a level, such as 3, becomes a target. An invalid
// spec is dropped with a warning, while an invalid regex loses only the regex. Blanks around a
// spec and its level are trimmed. An empty target, as in =, matches every line at trace.
INSTANTIATE_TEST_SUITE_P(
    Values, FilterTable,
    ::testing::Values(
        FilterCase{std::nullopt, Level::Info, {0, 1, 2, 3, 6, 7}, {}},
        FilterCase{"\xff" "debug", Level::Info, {0, 1, 2, 3, 6, 7}, {}},
        FilterCase{"", Level::Error, every_error, {}},
        FilterCase{"virovudized_cli=off", Level::Off, {}, {}},
        FilterCase{"virovudized", Level::Trace, {0, 1, 2, 3, 4, 5}, {}},
        FilterCase{"INFO", Level::Info, {0, 1, 2, 3, 6, 7}, {}},
        FilterCase{"3", Level::Trace, {}, {}},
        FilterCase{"\xc4\xb1nfo", Level::Trace, {}, {}},  // dotless i: only ASCII case is ignored
        FilterCase{"off", Level::Off, {}, {}},
        FilterCase{"virovudized=verbose", Level::Error, every_error,
                   {"warning: invalid logging spec 'verbose', ignoring it"}},
        FilterCase{"virovudized=debug,virovudized=error", Level::Error, {0, 3}, {}},
        FilterCase{"virovudized=info,virovudized::launch=error", Level::Info, {0, 1, 3}, {}},
        FilterCase{" warn , virovudized::launch= debug\t", Level::Debug, {0, 2, 3, 4, 7}, {}},
        // The target keeps its blank, so "virovudized::launch" does not begin with it.
        FilterCase{"warn,virovudized::launch =debug", Level::Debug, {0, 3, 7}, {}},
        FilterCase{"virovudized=", Level::Trace, {0, 1, 2, 3, 4, 5}, {}},
        FilterCase{"info/Logged", Level::Info, {2, 3, 6}, {}},
        FilterCase{"/connection", Level::Error, {7}, {}},
        FilterCase{"info/(", Level::Info, {0, 1, 2, 3, 6, 7}, {"warning: invalid regex filter - missing ): ("}},
        FilterCase{"a/b/c", Level::Error, every_error,
                   {"warning: invalid logging spec 'a/b/c', ignoring it (too many '/'s)"}},
        FilterCase{",, ,", Level::Error, every_error, {}},
        FilterCase{"=", Level::Trace, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        FilterCase{"info,a==b", Level::Info, {0, 1, 2, 3, 6, 7},
                   {"warning: invalid logging spec 'a==b', ignoring it"}}));

// Even pathological values must leave at least one directive and must never admit a line above
// max_level. Matching a 64 KiB message against whatever regex remains must also return.
TEST(Filter, HostileValuesNeverBreakTheParser) {
  std::string many_targets;
  for (int i = 0; i < 20000; ++i) many_targets += "t" + std::to_string(i) + "=debug,";
  const std::string values[] = {
      std::string(1 << 20, ','),
      std::string(1 << 16, '/'),
      std::string(1 << 16, '='),
      many_targets,
      "info/" + std::string(1 << 16, '('),
      "info/a{1000}{1000}",
      "info/(a*)*b",
      "info/\xff\xfe",
      "\xff\xfe=\xc0,\xe2\x80",
      "=/=",
      "/",
      "=info, = ,==",
  };
  for (const std::string& value : values) {
    const ParsedFilter parsed = parse_filter(value);
    EXPECT_THAT(parsed.filter.directives(), ::testing::Not(IsEmpty()));
    for (const SampleLine& line : sample_lines) {
      if (parsed.filter.admits(line.level, line.target, line.message)) {
        EXPECT_LE(line.level, parsed.filter.max_level());
      }
    }
    parsed.filter.admits(Level::Error, "t", std::string(1 << 16, 'a'));
  }
}

}  // namespace
}  // namespace logging
