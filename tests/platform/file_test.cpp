/*
 * Checks the temporary names that sit beside a target file. Each one stays in the target's folder
 * and fits in 255 bytes of valid UTF-8. It is a dot, then the longest start of the name of at most
 * 231 bytes that ends on a character boundary, then ".virovudized-" and a part that differs
 * between calls. The cleanup recognises each such name. A second test replaces a file whose
 * 250-byte name forces that shortening and checks that nothing else is left in the folder.
 */
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <set>

#include "codec/utf8.hpp"
#include "platform/text.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Joins times copies of piece; for example, repeated("\xC3\xA9", 125) gives 250 bytes, or 125
// two-byte letters.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A name near the 255-byte limit still gets a temporary name beside it: the shortened start of the
// name, cut before a character, with random letters that keep two such names apart.
TEST(TemporarySibling, StaysWithinTheNameLimitAndIsKnownToTheCleanUp) {
  // The kept counts follow from a 231-byte cap that never splits a character. With 232 'c' bytes,
  // 231 are kept. With 230 'e' bytes, the next é would reach byte 232, so 230 are kept. With 229
  // 'f' bytes and a four-byte character, that character would end at byte 233, so 229 are kept.
  // "Spiel ü " is 9 bytes, so 25 copies plus "Spiel " come to exactly 231.
  const struct {
    const char* what;
    std::string name;
    std::size_t kept;  // bytes of the name at the start of the temporary one
  } cases[] = {
      {"short", "a.jar", 5},
      {"room for it exactly", repeated("b", 231), 231},
      {"one byte over", repeated("c", 232), 231},
      {"250 bytes", repeated("d", 246) + ".jar", 231},
      {"cut before a two-byte letter", repeated("e", 230) + repeated("\xC3\xA9", 10), 230},
      {"cut before a four-byte character", repeated("f", 229) + repeated("\xF0\x9F\x98\x80", 5), 229},
      {"blanks and letters beyond ASCII", repeated("Spiel \xC3\xBC ", 30), 231},
  };
  for (const auto& c : cases) {
    const fs::path target = fs::path("client") / platform::path_from_utf8(c.name);
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
      const fs::path temporary = platform::temporary_sibling(target);
      const std::string name = platform::utf8_of(temporary.filename());
      EXPECT_EQ(temporary.parent_path(), target.parent_path()) << c.what;
      EXPECT_LE(name.size(), 255u) << c.what;
      EXPECT_TRUE(codec::is_utf8(name)) << c.what;
      // Byte 0 is the leading dot, so the kept part of the name starts at byte 1.
      EXPECT_EQ(name.substr(0, 1 + c.kept), "." + c.name.substr(0, c.kept)) << c.what;
      // The 13-byte marker follows the kept part; 1 + 231 + 13 = 245 leaves at most 10 bytes for
      // the part that changes.
      EXPECT_EQ(name.substr(1 + c.kept, 13), ".virovudized-") << c.what;
      EXPECT_TRUE(platform::is_temporary_sibling(temporary)) << c.what;
      names.insert(name);
    }
    // Two calls on the same target must give two different names, so a set of both holds two
    // entries.
    EXPECT_EQ(names.size(), 2u) << c.what;
  }
}

TEST(TemporarySibling, AFileWithANameNearTheLimitIsReplaced) {
  testsupport::ScratchFolder scratch;
  // A 250-byte name leaves no room for the dot and marker, so the temporary name has to be
  // shortened here.
  const fs::path file = scratch.path() / platform::path_from_utf8(repeated("\xC3\xA9", 125));
  testsupport::write_file(file, "old");
  ASSERT_TRUE(platform::replace_file(file, "new", platform::FileAccess::OwnerOnly));
  EXPECT_EQ(testsupport::read_file(file), "new");
  // The folder ends with exactly one entry, so the temporary file was renamed over the target or
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

}  // namespace
