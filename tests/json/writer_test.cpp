/*
 * Checks that write_string and Writer produce compact JSON that json::parse reads back to the same
 * text.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include "json/value.hpp"

namespace {

TEST(WriteString, EscapesOnlyQuoteBackslashAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"a/b\x7F\xC3\xA9\xF0\x9F\x98\x80", "\"a/b\x7F\xC3\xA9\xF0\x9F\x98\x80\""},
  };
  for (const auto& [text, written] : cases) {
    std::string out;
    json::write_string(out, text);
    EXPECT_EQ(out, written);
    auto back = json::parse(out);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::get<std::string>(back->data), text);
  }
}

// The writer inserts commas and colons itself, and an empty optional is written as null.
TEST(Writer, IsCompactWithSeparators) {
  json::Writer out;
  out.begin_object();
  out.key("a");
  out.begin_array();
  out.string("x");
  out.number(18446744073709551615u);
  out.begin_object();
  out.end_object();
  out.end_array();
  out.key("b\n");
  out.value(std::optional<bool>());
  out.key("c");
  out.value(std::optional<bool>(false));
  out.end_object();
  EXPECT_EQ(out.text(), R"({"a":["x",18446744073709551615,{}],"b\n":null,"c":false})");
}

}  // namespace
