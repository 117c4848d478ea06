#include "codec/quote.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Quoted, EscapesAsMessagesShowPaths) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\Games\.zozevozezad)", R"("C:\\Games\\.zozevozezad")"},
      {"a\"b\tc\rd\ne", R"("a\"b\tc\rd\ne")"},
      {std::string("nul\0bell\x07", 9), R"("nul\u{0}bell\u{7}")"},
      {"del\x7F", R"("del\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"zw\xE2\x80\x8B", R"("zw\u{200b}")"},
  };
  // Streaming the input after the check names the case that failed.
  for (const auto& [text, expected] : cases) EXPECT_EQ(codec::quoted(text), expected) << text;
}

TEST(PlainPath, ReplacesBytesThatAreNotUtf8) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows path is UTF-16 text: it cannot hold bytes that are not UTF-8";
#endif
  // The byte 0xFF is not valid UTF-8, so plain_path puts a replacement sequence in its place and
  // keeps the bytes around it.
  EXPECT_EQ(codec::plain_path(std::filesystem::path("/tmp/a\xFFz")), "/tmp/a\xEF\xBF\xBDz");
  EXPECT_EQ(codec::quoted_path(std::filesystem::path("/tmp/a b")), "\"/tmp/a b\"");
}

}  // namespace
