/*
 * Checks codec::validate_utf8 with a parameterized suite. Each case gives bytes and either an
 * empty message for valid input or the exact error text, which names how long the bad sequence is
 * and the index where it starts. A separate test checks that utf8_lossy puts one replacement
 * sequence in place of each bad run and keeps valid text unchanged.
 */
#include "codec/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  std::string bytes;
  std::string expected;  // empty: valid
};

class Utf8Validation : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, ReportsTheFirstBadSequence) {
  const auto& c = GetParam();
  auto result = codec::validate_utf8(c.bytes);
  if (c.expected.empty()) {
    EXPECT_TRUE(result.has_value());
  } else {
    // ASSERT ends the test here, so error() is only read when the result holds an error.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.expected);
  }
}

// A sequence cut off by the end of input is reported as incomplete. A sequence broken by a wrong
// byte is reported as invalid, with the length of the part read before the break and the index
// where that part starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validation,
    testing::Values(Utf8Case{"", ""}, Utf8Case{"plain", ""}, Utf8Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
                    Utf8Case{"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
                    Utf8Case{"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
                    Utf8Case{"a\xE2\x28\xA1", "invalid utf-8 sequence of 1 bytes from index 1"},
                    Utf8Case{"\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 0"},
                    Utf8Case{"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
                    Utf8Case{"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"}));    // overlong

TEST(Utf8Lossy, ReplacesEachBadSequenceOnce) {
  EXPECT_EQ(codec::utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated four-byte sequence becomes a single replacement, and the byte after it is kept.
  EXPECT_EQ(codec::utf8_lossy("\xF0\x9F\x98" "x"), "\xEF\xBF\xBD" "x");
  EXPECT_EQ(codec::utf8_lossy("x\xE2\x82"), "x\xEF\xBF\xBD");
  EXPECT_EQ(codec::utf8_lossy("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
