// Windows files as the platform makes, replaces, locks and compares them: the attributes a file
// ends with and the system's own comparison of names. Wine, run as root here, replaces read-only
// files as Windows refuses to, so what is checked is the attribute and the content each file ends
// with.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_names.hpp"
#include "platform/text.hpp"
#include "support/scratch.hpp"

namespace {

using namespace testsupport;

DWORD attributes_of(const fs::path& file) { return GetFileAttributesW(file.c_str()); }

bool has_attribute(const fs::path& file, DWORD attribute) {
  const DWORD attributes = attributes_of(file);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

bool ordinal_equal_ignoring_case(const std::string& a, const std::string& b) {
  const std::u16string x = platform::utf16_of_utf8(a), y = platform::utf16_of_utf8(b);
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(x.data()), static_cast<int>(x.size()),
                              reinterpret_cast<const wchar_t*>(y.data()), static_cast<int>(y.size()),
                              TRUE) == CSTR_EQUAL;
}

// The system's own comparison decides: names it takes as one fold alike. Folding more alike than
// it (letters beyond the Basic Multilingual Plane, which it compares unit by unit) costs the
// unpacker only its parallel writing.
TEST(WindowsCaseFoldedName, NamesTheOrdinalComparisonWithoutCaseTakesAsOneFoldAlike) {
  const std::vector<std::string> names = {
      "\xC3\x89t\xC3\xA9.jar", "\xC3\xA9t\xC3\xA9.jar", "\xC3\x89T\xC3\x89.JAR", "ete.jar",
      "\xC3\x9F", "\xE1\xBA\x9E", "ss",                                                    // ß, ẞ
      "\xCE\xA3", "\xCF\x83", "\xCF\x82",                                                  // Σ, σ, ς
      "i", "I", "\xC4\xB0", "\xC4\xB1",                                                    // i, I, İ, ı
      "k", "\xE2\x84\xAA",                                                                 // k, Kelvin sign
      "\xC7\x85", "\xC7\x84", "\xC7\x86",                                                  // ǅ, Ǆ, ǆ
      "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8",                                              // Deseret Ѐ, 𐐨
      "mods/Big.bin", "MODS/big.BIN",
  };
  std::size_t one = 0;
  for (const std::string& a : names)
    for (const std::string& b : names)
      if (ordinal_equal_ignoring_case(a, b)) {
        ++one;
        EXPECT_EQ(platform::case_folded_name(a), platform::case_folded_name(b)) << a << " " << b;
      }
  EXPECT_GT(one, names.size() + 10);  // more than each name with itself
  EXPECT_NE(platform::case_folded_name("\xC3\x89t\xC3\xA9.jar"), platform::case_folded_name("ete.jar"));
}

class WindowsFiles : public testing::Test {
 protected:
  ScratchFolder scratch_;
};

// A name without the leading dot, which Wine reports as hidden whatever the attribute says.
TEST_F(WindowsFiles, LockFilesAreHiddenAlsoOnesAnEarlierRunLeftVisible) {
  const fs::path made = scratch_.path() / "state.lock";
  const fs::path left = scratch_.path() / "left.lock";
  write_file(left, "");
  ASSERT_FALSE(has_attribute(left, FILE_ATTRIBUTE_HIDDEN));
  for (const fs::path& file : {made, left}) {
    auto lock = platform::lock_file(file, [] {});
    ASSERT_TRUE(lock) << lock.error().message();
    EXPECT_TRUE(lock->held());
    EXPECT_TRUE(has_attribute(file, FILE_ATTRIBUTE_HIDDEN)) << file;
  }
}

TEST_F(WindowsFiles, AReadOnlyFileIsReplacedAndKeepsTheAttribute) {
  const fs::path file = scratch_.path() / utf8_path("Zo\xC3\xAB state") / ".virovudized";
  write_file(file, "client = \"1.6.0\"\n");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  const fs::path kept = scratch_.path() / "backup.virovudized";
  ASSERT_TRUE(CreateHardLinkW(kept.c_str(), file.c_str(), nullptr));  // as a backup holds it
  auto replaced = platform::replace_file(file, "client = \"1.7.0\"\n", platform::FileAccess::OwnerOnly);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(read_file(file), "client = \"1.7.0\"\n");
  EXPECT_TRUE(has_attribute(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(read_file(kept), "client = \"1.6.0\"\n");
  EXPECT_TRUE(has_attribute(kept, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{".virovudized"});  // no temporary file left
  auto read = platform::read_file_up_to(file, 100);
  ASSERT_TRUE(read && *read) << (read ? "too large" : read.error().message());
  EXPECT_EQ(**read, "client = \"1.7.0\"\n");
}

}  // namespace
