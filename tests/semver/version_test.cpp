/*
 * Checks semver::parse against exact text. Accepted versions must print back unchanged through
 * to_string(). Pre-release and build identifiers must split into numbers and strings. Each
 * rejected input must produce one exact error message, naming the offending token or lexer error.
 * Version equality must ignore build metadata but not the pre-release.
 */
#include "semver/version.hpp"

#include <gtest/gtest.h>

namespace semver {
namespace {

TEST(SemverParse, ReadsVersionsAndWritesThemBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.7.0", "1.7.0"},
      {" \t\r\n1.7.0\n ", "1.7.0"},
      {"0.0.0", "0.0.0"},
      {"1.2.3-alpha.1+build.5", "1.2.3-alpha.1+build.5"},
      {"1.2.3+exp.sha.5114f85", "1.2.3+exp.sha.5114f85"},
      {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& [text, written] : cases) {
    auto version = parse(text);
    ASSERT_TRUE(version) << text << ": " << version.error();
    EXPECT_EQ(version->to_string(), written);
  }
}

TEST(SemverParse, TellsNumericFromAlphanumericIdentifiers) {
  auto version = parse("1.2.3-rc.10.01.0a.18446744073709551616+7.b");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->major, 1u);
  // "10" becomes a number. "01", with its leading zero, and "0a" stay strings.
  // "18446744073709551616" also stays a string because it overflows 64 bits.
  EXPECT_EQ(version->pre, (std::vector<Identifier>{"rc", 10u, "01", "0a", "18446744073709551616"}));
  EXPECT_EQ(version->build, (std::vector<Identifier>{7u, "b"}));
}

TEST(SemverParse, ReportsEachMessageForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.7", "expected more input"},
      {"", "expected more input"},
      {"1.2.3-", "expected more input"},
      {"1.2.", "expected more input"},
      {"1..3", "encountered unexpected token: Dot"},
      {"01.2.3", "encountered unexpected token: AlphaNumeric(\"01\")"},
      {"v1.2.3", "encountered unexpected token: AlphaNumeric(\"v1\")"},
      {"18446744073709551616.0.0", "encountered unexpected token: AlphaNumeric(\"18446744073709551616\")"},
      {"1.2 .3", "encountered unexpected token: Whitespace(3, 4)"},
      {"1.2.3-a..b", "encountered unexpected token: Dot"},
      {"=1.2.3", "encountered unexpected token: Eq"},
      {"1.2.3.4", "expected end of input, but got: [Dot, Numeric(4)]"},
      {"1.2.3 a b", "expected end of input, but got: [AlphaNumeric(\"a\"), Whitespace(7, 8), AlphaNumeric(\"b\")]"},
      {"1.2.3, >=2", "expected end of input, but got: [Comma, Whitespace(6, 7), GtEq, Numeric(2)]"},
      {"1.2.3#", "lexer error: UnexpectedChar('#')"},
      {"1.2.3-\xC3\xA9", "lexer error: UnexpectedChar('\xC3\xA9')"},
      {"1.2.3|", "lexer error: UnexpectedChar('|')"},
      {"1.2.3\x7f", "lexer error: UnexpectedChar('\\u{7f}')"},
  };
  for (const auto& [text, message] : cases) {
    auto version = parse(text);
    ASSERT_FALSE(version) << text;
    EXPECT_EQ(version.error(), message) << text;
  }
}

TEST(SemverEquality, IgnoresBuildButNotPreRelease) {
  const auto v = [](const char* text) { return *parse(text); };
  // Build metadata never takes part in equality, so "+a" and "+b" compare equal.
  EXPECT_EQ(v("1.6.0+a"), v("1.6.0+b"));
  EXPECT_EQ(v("1.6.0-rc.1"), v("1.6.0-rc.1+x"));
  EXPECT_NE(v("1.6.0"), v("1.6.0-rc.1"));
  // A numeric identifier 1 and an alphanumeric "a" are different identifiers, and "rc.1" differs
  // from "rc" in the number of identifiers.
  EXPECT_NE(v("1.6.0-1"), v("1.6.0-a"));
  EXPECT_NE(v("1.6.0-rc.1"), v("1.6.0-rc"));
  EXPECT_NE(v("1.6.1"), v("1.6.0"));
}

}  // namespace
}  // namespace semver
