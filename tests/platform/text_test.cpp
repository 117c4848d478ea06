/*
 * Tests conversion between UTF-16 and UTF-8 and the path round trip. Unpaired surrogates convert
 * both ways as three-byte sequences that a strict UTF-8 check rejects. Bytes that form no code
 * point become U+FFFD when converting to UTF-16. Text, including a newline or nothing at all,
 * survives a trip through a path.
 */
#include <gtest/gtest.h>

#include "codec/utf8.hpp"
#include "platform/text.hpp"

namespace {

using platform::utf16_of_utf8;
using platform::utf8_of_utf16;

// One text in both encodings, with a name that doubles as the failure label and marks the
// lone-surrogate cases.
struct Conversion {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

// Both ways: valid text, and unpaired surrogates, which survive as three bytes no UTF-8 check accepts.
TEST(Utf16Text, ConvertsBothWaysAndKeepsUnpairedSurrogates) {
  // A lone surrogate is encoded like any other 16-bit value: 0xD800 becomes ED A0 80. A pair, by
  // contrast, becomes one four-byte sequence.
  const Conversion cases[] = {
      {"empty", u"", ""},
      {"ascii", u"C:\\Users\\a b", "C:\\Users\\a b"},
      {"two and three bytes", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a\xed\xa0\x80" "b"},
      {"lone low surrogate at the end", std::u16string{u'a', char16_t(0xDC01)}, "a\xed\xb0\x81"},
      {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_of_utf16(c.utf16), c.utf8) << c.name;
    EXPECT_EQ(utf16_of_utf8(c.utf8), c.utf16) << c.name;
    // The cases are picked by name: "lone high", "lone low" and "low before high" are the ones
    // that must fail codec::is_utf8.
    const bool has_lone_surrogate = std::string_view(c.name).starts_with("lone") || std::string_view(c.name) == "low before high";
    EXPECT_EQ(codec::is_utf8(c.utf8), !has_lone_surrogate) << c.name;
  }
}

// Each byte that cannot start or continue a valid sequence yields one U+FFFD. F4 90 lies above
// U+10FFFF, so all four of its bytes are replaced, and a cut-off E2 82 gives two replacements.
TEST(Utf16Text, BytesThatAreNoCodePointBecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
      {"truncated sequence at the end", "a\xe2\x82", u"a\uFFFD\uFFFD"},
      {"overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xff", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_of_utf8(c.utf8), c.utf16) << c.name;
}

TEST(PathText, RoundTripsTextThroughAPath) {
  // The "/" in the second text must survive the trip, as must a newline and the empty string.
  for (const std::string text : {"plain", "caf\xc3\xa9/\xe2\x82\xac", "with\nline break", ""}) {
    EXPECT_EQ(platform::utf8_of(platform::path_from_utf8(text)), text);
  }
  // One component whose name is not ASCII stays one component.
  EXPECT_EQ(platform::utf8_of(platform::path_from_utf8("a/\xc3\xa9t\xc3\xa9").filename()), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
