/*
 * Checks split_windows_command_line, which splits one UTF-16 command line into a program name and
 * an argument list following Windows quoting rules. It also checks utf16_to_utf8, which converts
 * text or reports the index of the first unpaired surrogate.
 */
#include "cli/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

struct Case {
  std::u16string line;
  SplitCommandLine expected;
};

class WindowsSplitting : public testing::TestWithParam<Case> {};

TEST_P(WindowsSplitting, GivesProgramAndArguments) {
  EXPECT_EQ(split_windows_command_line(GetParam().line), GetParam().expected);
}

// In the program name, backslashes are literal and quotes only group. In arguments, 2n backslashes
// before a quote give n backslashes and the quote toggles, while 2n+1 give n and a literal quote.
// A doubled quote inside quotes gives one quote, and an unclosed quote runs to the end. Unpaired
// surrogates pass through splitting unchanged.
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

TEST(Utf16ToUtf8, EncodesEveryPlane) {
  EXPECT_EQ(utf16_to_utf8(u"a\u00e9\u20ac\U0001F600"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(utf16_to_utf8(u""), "");
}

TEST(Utf16ToUtf8, ReportsTheFirstUnpairedSurrogate) {
  struct Case {
    std::u16string text;
    std::size_t index;
  };
  // The index counts UTF-16 units. A high surrogate followed by another high one is reported at 0,
  // even though the next two units form a pair. After the two-unit character, the lone low
  // surrogate sits at 2.
  for (const Case& c : {Case{std::u16string(u"ab\xD800", 3), 2}, Case{std::u16string(u"\xDC00x", 2), 0},
                        Case{std::u16string(u"\xD800\xD800\xDC00", 3), 0},
                        Case{std::u16string(u"\U0001F600\xDFFF", 3), 2}}) {
    auto converted = utf16_to_utf8(c.text);
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error().index, c.index);
  }
}

}  // namespace
}  // namespace cli
