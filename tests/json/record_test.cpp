/*
 * Exercises reading JSON into the Doc and Links records, either directly from text with
 * read_document or from an already parsed value with read_value. Each record is described by a
 * json_record overload, which is selected by its type_identity tag and lists member pointers with
 * their JSON names. Each parameterised case pairs a body with the exact error message expected,
 * including its line and column, or with an empty message when the read must succeed. Columns
 * count bytes from 1.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

namespace records {

// Neither member has a presence rule, so both keys must appear: an object without mac fails at its
// closing brace, and the array form needs exactly two elements.
struct Links {
  std::string linux;
  std::string mac;
  bool operator==(const Links&) const = default;
};

// Shaped like a metadata document: optional, nullable-but-required and list fields, a nested record.
struct Doc {
  std::optional<std::string> name;
  std::optional<Links> links;
  std::optional<std::string> version;
  std::vector<std::string> domains;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> offset;
  std::optional<bool> flag;
  bool operator==(const Doc&) const = default;
};

// The record lives in function statics so the returned reference stays valid for the whole run. An
// array body must follow this field order.
const json::Record<Links>& json_record(std::type_identity<Links>) {
  static constexpr json::Field<Links> fields[] = {json::field<&Links::linux>("linux"), json::field<&Links::mac>("mac")};
  static constexpr json::Record<Links> record{"Links", fields};
  return record;
}

const json::Record<Doc>& json_record(std::type_identity<Doc>) {
  // version must be present but may be null, so {} fails on it. domains has no rule and may be
  // neither absent nor null. The other members accept both absence and null.
  static constexpr json::Field<Doc> fields[] = {
      json::field<&Doc::name>("name"),
      json::field<&Doc::links>("links"),
      json::field<&Doc::version>("version", json::Presence::RequiredNullable),
      json::field<&Doc::domains>("domains"),
      json::field<&Doc::size>("size"),
      json::field<&Doc::offset>("offset"),
      json::field<&Doc::flag>("flag"),
  };
  static constexpr json::Record<Doc> record{"Doc", fields};
  return record;
}

}  // namespace records

namespace {

using records::Doc;
using records::Links;

// Holds the members that every successful body needs. It is 27 bytes long, so members added by
// doc_with begin at column 30, after the opening brace and the comma.
constexpr std::string_view base = R"("version":null,"domains":[])";

std::string doc_with(std::string_view members) { return "{" + std::string(base) + "," + std::string(members) + "}"; }

struct ReadCase {
  std::string body;
  std::string message;  // the direct reading's failure; empty: read
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.body; }

class DirectReading : public testing::TestWithParam<ReadCase> {};

TEST_P(DirectReading, FailsWithSerdeTextAndPosition) {
  auto doc = json::read_document<Doc>(GetParam().body);
  if (GetParam().message.empty()) {
    EXPECT_TRUE(doc.has_value()) << doc.error().message();
  } else {
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().message(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Presence, DirectReading,
    testing::Values(ReadCase{"{}", "missing field `version` at line 1 column 2"},
                    ReadCase{R"({"domains":[]})", "missing field `version` at line 1 column 14"},
                    ReadCase{R"({"version":null})", "missing field `domains` at line 1 column 16"},
                    ReadCase{"{" + std::string(base) + "}", ""},
                    ReadCase{doc_with(R"("name":null,"links":null,"size":null)"), ""},
                    ReadCase{R"({"version":null,"version":null,"domains":[]})",
                             "duplicate field `version` at line 1 column 25"},
                    ReadCase{doc_with(R"("x":{"y":[1,{"z":null}]},"x":"\ud800","X":1e999)"), ""},
                    ReadCase{doc_with(R"("Name":5)"), ""},
                    ReadCase{doc_with(R"("x":[1,])"), "expected value at line 1 column 37"},
                    ReadCase{doc_with(R"("x":{"a" 1})"), "expected `:` at line 1 column 39"}));

// A scalar error points at the last byte of its value, such as the 5 at column 38. A map or
// sequence is reported at the byte before its bracket. 18446744073709551616 exceeds u64 and
// becomes floating point, so it is a type error. One past the i64 maximum stays an integer, so it
// is an invalid value.
INSTANTIATE_TEST_SUITE_P(
    Types, DirectReading,
    testing::Values(ReadCase{"5", "invalid type: integer `5`, expected struct Doc at line 1 column 1"},
                    ReadCase{"null", "invalid type: null, expected struct Doc at line 1 column 4"},
                    ReadCase{R"({"name":{}})", "invalid type: map, expected a string at line 1 column 8"},
                    ReadCase{R"({"name":[1]})", "invalid type: sequence, expected a string at line 1 column 8"},
                    ReadCase{R"({"name":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
                    ReadCase{R"({"name":1.5})", "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
                    ReadCase{R"({"version":null,"domains":null})",
                             "invalid type: null, expected a sequence at line 1 column 30"},
                    ReadCase{R"({"version":null,"domains":["a",5]})",
                             "invalid type: integer `5`, expected a string at line 1 column 32"},
                    ReadCase{R"({"flag":"x\ty"})", "invalid type: string \"x\\ty\", expected a boolean at line 1 column 14"},
                    ReadCase{doc_with(R"("links":5)"), "invalid type: integer `5`, expected struct Links at line 1 column 38"},
                    ReadCase{doc_with(R"("size":-1)"), "invalid value: integer `-1`, expected u64 at line 1 column 38"},
                    ReadCase{doc_with(R"("size":1.0)"), "invalid type: floating point `1.0`, expected u64 at line 1 column 39"},
                    ReadCase{doc_with(R"("size":1e300)"), "invalid type: floating point `1e300`, expected u64 at line 1 column 41"},
                    ReadCase{doc_with(R"("size":18446744073709551615)"), ""},
                    ReadCase{doc_with(R"("size":18446744073709551616)"),
                             "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 56"},
                    ReadCase{doc_with(R"("offset":-9223372036854775808)"), ""},
                    ReadCase{doc_with(R"("offset":9223372036854775808)"),
                             "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 57"}));

// An array body is read in field order and its length is checked. One element too few fails at the
// closing bracket, and an extra element counts as trailing characters. A Doc needs all seven
// elements even though most are optional.
INSTANTIATE_TEST_SUITE_P(
    Forms, DirectReading,
    testing::Values(ReadCase{doc_with(R"("links":{"linux":"a"})"), "missing field `mac` at line 1 column 50"},
                    ReadCase{doc_with(R"("links":["a","b"])"), ""},
                    ReadCase{doc_with(R"("links":["a"])"), "invalid length 1, expected struct Links with 2 elements at line 1 column 42"},
                    ReadCase{doc_with(R"("links":["a","b","c"])"), "trailing characters at line 1 column 47"},
                    ReadCase{doc_with(R"("links":["a","b",])"), "trailing comma at line 1 column 47"},
                    ReadCase{R"([null,["a","b"],"1.0",["d"],7,-7,false])", ""},
                    ReadCase{R"([null,null,null,[],null,null])",
                             "invalid length 6, expected struct Doc with 7 elements at line 1 column 29"},
                    ReadCase{"{" + std::string(base) + "}\n", ""},
                    ReadCase{"{" + std::string(base) + "} {}", "trailing characters at line 1 column 31"}));

TEST(DirectReading, KeepsValuesInOrder) {
  auto doc = json::read_document<Doc>(
      R"({"domains":["b","a"],"links":{"mac":"m","linux":"l"},"version":"v","name":"n\u00e9","size":3})");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(*doc, (Doc{"n\xC3\xA9", Links{"l", "m"}, "v", {"b", "a"}, 3, {}, {}}));
}

// Unknown values are skipped without the nesting limit that json::parse enforces. An unclosed run
// fails at column 100005, the last byte after the 5-byte prefix.
TEST(DirectReading, SkipsUnknownValuesOfAnyDepth) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(json::read_document<Doc>(doc_with("\"x\":" + deep)).has_value());
  const std::string open = std::string(100000, '[');
  EXPECT_EQ(json::read_document<Doc>(R"({"x":)" + open).error().message(),
            "EOF while parsing a list at line 1 column 100005");
}

// The same rules apply to a parsed Value, but the errors carry no position. An over-long array
// shows up as an invalid length, and -0, parsed as a double, is shown as -0.0.
TEST(ValueReading, SameRulesWithoutPosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "missing field `version`"},
      {R"({"version":null,"version":null,"domains":[]})", "duplicate field `version`"},
      {R"({"version":null,"domains":[],"links":["a","b","c"]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"version":null,"domains":[],"links":["a"]})", "invalid length 1, expected struct Links with 2 elements"},
      {R"({"version":null,"domains":[],"links":{}})", "missing field `linux`"},
      {R"({"version":null,"domains":[],"name":-0})", "invalid type: floating point `-0.0`, expected a string"},
  };
  for (const auto& [body, message] : cases) {
    auto value = json::parse(body);
    ASSERT_TRUE(value.has_value()) << body;
    auto doc = json::read_value<Doc>(*value);
    ASSERT_FALSE(doc.has_value()) << body;
    EXPECT_EQ(doc.error().message(), message) << body;
    EXPECT_FALSE(doc.error().position.has_value());
  }
  auto value = json::parse(R"({"x":[{"y":1}],"domains":["d"],"version":"v"})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(json::read_value<Doc>(*value).value(), (Doc{{}, {}, "v", {"d"}, {}, {}, {}}));
}

}  // namespace
