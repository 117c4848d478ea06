/*
 * Checks the codec helpers: hex encoding in lowercase with decoding in either case and errors
 * naming the first bad character, Base64 with the standard alphabet and = padding, and the text
 * form and freshness of new_uuid_v4.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "codec/base64.hpp"
#include "codec/hex.hpp"
#include "codec/uuid.hpp"

namespace codec {
namespace {
using namespace std::string_view_literals;

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Hex, EncodesLowercaseAndDecodesEitherCase) {
  EXPECT_EQ(hex_encode(bytes_of("")), "");
  EXPECT_EQ(hex_encode(bytes_of("\x00\x0f\xab\xff"sv)), "000fabff");
  EXPECT_EQ(hex_decode("000FabFF"), bytes_of("\x00\x0f\xab\xff"sv));
  EXPECT_EQ(hex_decode(""), std::vector<unsigned char>{});
}

TEST(Hex, ReportsTheFirstBadDigitOrAnOddLength) {
  // An odd length is reported before any character check, as "zz0" shows. Otherwise only the first
  // bad character is named with its index, as in "0 0x", and a quote is shown escaped.
  const std::pair<std::string_view, std::string> cases[] = {
      {"abc", "Odd number of digits"},
      {"g0", "Invalid character 'g' at position 0"},
      {"00ag", "Invalid character 'g' at position 3"},
      {"0 0x", "Invalid character ' ' at position 1"},
      {"0'", "Invalid character '\\'' at position 1"},
      {"\xC3\xA9", "Invalid character '\xC3\x83' at position 0"},  // the byte 0xC3 read as U+00C3
      {"zz0", "Odd number of digits"},
  };
  for (const auto& [text, message] : cases) {
    auto decoded = hex_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().message(), message);
  }
}

TEST(Base64, StandardAlphabetWithPadding) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(base64_encode(bytes_of(text)), encoded);
}

TEST(Uuid, VersionFourTextAndFreshEachTime) {
  // The third group must start with version digit 4 and the fourth with 8, 9, a or b, all in
  // lowercase.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string uuid = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  // 64 draws must give 64 distinct strings.
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace codec
