/*
 * Checks json::parse and the Tokenizer beneath it: the exact message and position of each syntax
 * error, how numbers are classed as unsigned, signed or floating values, how string escapes are
 * decoded, the byte offsets of tokens, and member order in parsed objects. A position is a line
 * and a byte column counted from 1. Errors at the end of the input report the last byte read, so
 * an empty body gives column 0.
 */
#include "json/tokenizer.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/value.hpp"

namespace {

struct SyntaxCase {
  std::string body;
  std::string message;
};

// Some bodies are 100000 bytes long, so only the first 40 bytes are printed.
void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << c.body.substr(0, 40); }

class SyntaxFailure : public testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxFailure, HasSerdeTextAndPosition) {
  auto value = json::parse(GetParam().body);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyntaxFailure,
    testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"<html>", "expected value at line 1 column 1"},
        SyntaxCase{"  \n  x", "expected value at line 2 column 3"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"\"abc\\", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"[1,2", "EOF while parsing a list at line 1 column 4"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{\"a\":}", "expected value at line 1 column 6"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"null x", "trailing characters at line 1 column 6"},
        SyntaxCase{"nul", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"nulx", "expected ident at line 1 column 4"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        SyntaxCase{"{\"\xC3(\":1}", "invalid unicode code point at line 1 column 5"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-x", "invalid number at line 1 column 2"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"},
        SyntaxCase{"1e", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1e+x", "invalid number at line 1 column 4"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"-1e400", "number out of range at line 1 column 6"},
        SyntaxCase{std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        SyntaxCase{std::string(100000, '{'), "key must be a string at line 1 column 2"},
        SyntaxCase{"[" + std::string(100000, '['), "recursion limit exceeded at line 1 column 128"}));

// 127 levels is one below the depth at which the 128-bracket case fails.
TEST(Nesting, OneLevelBelowTheLimitIsRead) {
  const std::string body = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(json::parse(body).has_value());
}

struct NumberCase {
  std::string body;
  json::Value value;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.body; }

class NumberClass : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberClass, FollowsSerde) {
  auto value = json::parse(GetParam().body);
  ASSERT_TRUE(value.has_value()) << value.error().message();
  EXPECT_EQ(value->data, GetParam().value.data);
}

// Integers that fit u64 stay unsigned, and negative integers that fit i64 stay signed. Values
// beyond those ranges, and any number with a fraction or exponent, become doubles. A tiny exponent
// underflows to 0.0, whereas 1e400 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberClass,
    testing::Values(NumberCase{"0", {std::uint64_t{0}}}, NumberCase{"5", {std::uint64_t{5}}},
                    NumberCase{"-5", {std::int64_t{-5}}},
                    NumberCase{"18446744073709551615", {std::numeric_limits<std::uint64_t>::max()}},
                    NumberCase{"18446744073709551616", {18446744073709551616.0}},
                    NumberCase{"-9223372036854775808", {std::numeric_limits<std::int64_t>::min()}},
                    NumberCase{"-9223372036854775809", {-9223372036854775809.0}},
                    NumberCase{"1.0", {1.0}}, NumberCase{"1e2", {100.0}}, NumberCase{"-2.5E-3", {-0.0025}},
                    NumberCase{"1e-400", {0.0}}));

// An integer cannot carry a negative zero, so -0 must be classed as a double with its sign bit
// set.
TEST(NumberClass, NegativeZeroIsFloatingPoint) {
  auto value = json::parse("-0");
  ASSERT_TRUE(value.has_value());
  const double* number = std::get_if<double>(&value->data);
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(std::signbit(*number));
}

TEST(Strings, EscapesAreDecoded) {
  // The raw string keeps each escape as written, and the surrogate pair must combine into one
  // four-byte UTF-8 sequence.
  auto value = json::parse(R"("a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00z")");
  ASSERT_TRUE(value.has_value()) << value.error().message();
  EXPECT_EQ(std::get<std::string>(value->data), "a\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
}

TEST(Strings, LongTextAndUtf8AreKept) {
  // A 1 MiB string followed by multi-byte UTF-8 must come back byte for byte.
  const std::string text = std::string(1 << 20, 'x') + "\xC3\xA9\xF0\x9F\x98\x80";
  auto value = json::parse("\"" + text + "\"");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(std::get<std::string>(value->data), text);
}

TEST(Tokens, CarryKindsAndOffsets) {
  json::Tokenizer tokens(R"( {"k\n": [true, "x"], "n": null} )");
  using K = json::TokenKind;
  // Begin and end are byte offsets with end exclusive. The key "k\n" spans offsets 2 to 7,
  // excluding its colon, and its text is decoded. Only keys and strings carry text.
  const std::vector<std::tuple<K, std::size_t, std::size_t, std::string>> expected = {
      {K::BeginObject, 1, 2, ""}, {K::Key, 2, 7, "k\n"}, {K::BeginArray, 9, 10, ""}, {K::Bool, 10, 14, ""},
      {K::String, 16, 19, "x"},   {K::EndArray, 19, 20, ""}, {K::Key, 22, 25, "n"}, {K::Null, 27, 31, ""},
      {K::EndObject, 31, 32, ""}};
  for (const auto& [kind, begin, end, text] : expected) {
    auto token = tokens.next();
    ASSERT_TRUE(token.has_value()) << token.error().message();
    EXPECT_EQ(token->kind, kind);
    EXPECT_EQ(token->begin, begin);
    EXPECT_EQ(token->end, end);
    EXPECT_EQ(token->text, text);
  }
  // finish succeeds once the value is complete and only a blank remains.
  EXPECT_TRUE(tokens.finish().has_value());
}

TEST(Tokens, PositionsCountLinesAndBytes) {
  json::Tokenizer tokens("[\n  1,\n  \"\xC3\xA9\" x]");
  const auto error = json::parse_value(tokens).error();
  EXPECT_EQ(error.text, "expected `,` or `]`");
  EXPECT_EQ(error.position, (json::Position{3, 8}));
}

TEST(Value, KeepsMembersInBodyOrderWithRepeats) {
  // Objects are stored as a member list, so repeated keys survive in body order and the later b
  // keeps its value of 3.
  auto value = json::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(value.has_value());
  const auto& members = std::get<json::Value::Object>(value->data);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.data, json::Value{std::uint64_t{3}}.data);
}

}  // namespace
