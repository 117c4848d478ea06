/*
 * Tests the Windows command-line rules: splitting a line into a program and its arguments, and
 * building a line that splits back into the same words. Splitting is checked against a table of
 * lines. Building is checked by splitting its output again.
 */
#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace platform {

// Failures show the words as text rather than as bytes.
void PrintTo(const SplitCommandLine& split, std::ostream* out) {
  *out << '[' << utf8_of_utf16(split.program) << ']';
  // Each word is printed in brackets, so empty words and surrounding blanks stay visible.
  for (const auto& argument : split.arguments) *out << " [" << utf8_of_utf16(argument) << ']';
}

namespace {

// A command line and the program and arguments it must split into.
struct Case {
  std::u16string line;
  SplitCommandLine expected;
};

// Runs the same check once per Case listed below.
class WindowsSplitting : public testing::TestWithParam<Case> {};

TEST_P(WindowsSplitting, GivesProgramAndArguments) {
  EXPECT_EQ(split_windows_command_line(GetParam().line), GetParam().expected);
}

// In the program name, quotes only toggle quoting and backslashes stay literal. In arguments, 2n
// backslashes before a quote give n backslashes and the quote toggles quoting. 2n+1 backslashes
// give n backslashes and a literal quote, so three and a quote give \" here. Backslashes not
// before a quote stay literal. "" inside quotes gives one quote. An unclosed quote runs to the
// end. Unpaired surrogates pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, WindowsSplitting,
    testing::Values(
        Case{u"", {u"", {}}},
        Case{u"prog", {u"prog", {}}},
        Case{u"prog \t ", {u"prog", {}}},
        Case{u"\"C:\\Program Files\\a\\\\b.exe\" next", {u"C:\\Program Files\\a\\\\b.exe", {u"next"}}},
        Case{u"C:\\a\"b c\"d.exe x", {u"C:\\ab cd.exe", {u"x"}}},
        Case{u"p a  b", {u"p", {u"a", u"b"}}},
        Case{u"p a\t\tb\t", {u"p", {u"a", u"b"}}},
        Case{u"p \"\"", {u"p", {u""}}},
        Case{u"p \"\" x", {u"p", {u"", u"x"}}},
        Case{u"p \"", {u"p", {u""}}},
        Case{u"p \"a\"\"b\"", {u"p", {u"a\"b"}}},
        Case{u"p \"a b", {u"p", {u"a b"}}},
        Case{u"p a\"b c\"d", {u"p", {u"ab cd"}}},
        Case{u"p \\\\\\\"x", {u"p", {u"\\\"x"}}},
        Case{u"p a\\\\b", {u"p", {u"a\\\\b"}}},
        Case{u"p a\\\\", {u"p", {u"a\\\\"}}},
        Case{u"p \\\\\"a b\"", {u"p", {u"\\a b"}}},
        Case{u"p \\\\\\\\\"a\"", {u"p", {u"\\\\a"}}},
        Case{u"p \"a\\\"b\"", {u"p", {u"a\"b"}}},
        Case{std::u16string(u"p a\xD800 \xDC00", 6), {u"p", {std::u16string(u"a\xD800", 2), std::u16string(u"\xDC00", 1)}}}));

// What the launcher builds for a child, the child's splitting gives back word for word.
TEST(WindowsCommandLine, SplitsBackIntoTheWordsItWasBuiltFrom) {
  // The words cover empty strings, blanks, tabs, newlines, quotes, backslashes before quotes and
  // at the end, and a lone surrogate.
  const SplitCommandLine cases[] = {
      {u"C:\\games\\sh.exe", {}},
      {u"C:\\Program Files\\Z\u00fcge\\cmd.exe", {u"/C", u"start.bat"}},
      {u"C:\\w\\p.exe", {u"", u"a b", u"tab\there", u"line\nbreak", u"", u"--data="}},
      {u"C:\\w\\p.exe", {u"say \"hi\"", u"\"", u"\"\"", u"a\\\"b", u"a\\\\\"b"}},
      {u"C:\\w\\p.exe", {u"C:\\dir\\", u"C:\\two words\\", u"\\\\server\\share", u"a\\\\b", u"\\"}},
      {u"C:\\w\\p.exe", {u"caf\u00e9 \u20ac\U0001F600", std::u16string(u"x\xD800 y", 4)}},
  };
  for (const auto& c : cases) {
    // The built line is then split the way a child would split it, and must match the case word
    // for word.
    const std::u16string line = windows_command_line(c.program, c.arguments);
    EXPECT_EQ(split_windows_command_line(line), c) << "line: " << utf8_of_utf16(line);
  }
}

}  // namespace
}  // namespace platform
