/*
 * Checks the platform file name rules. windows_can_hold refuses device names, stream colons,
 * forbidden and control characters, and names ending in a dot or blank. windows_drops_end_of
 * reports names whose trailing dots or blanks Windows drops, and case_folded_name must fold case
 * alike only on Windows. The system_ variants must match the Windows rule when
 * testsupport::windows is set, and otherwise accept every name and drop nothing.
 */
#include "platform/file_names.hpp"

#include <gtest/gtest.h>

#include "support/os_error.hpp"

namespace {

// A name component and whether the rule is expected to hold it.
struct Name {
  const char* component;
  bool held;
};

// Pure rule, checked on every host; only the Windows build applies it.
TEST(WindowsFileNames, DevicesStreamsFoldedEndsAndForbiddenCharactersAreRefused) {
  // Device names are refused in any letter case and with any extension, including a blank before
  // the dot. COM and LPT count only with a single digit from 1 to 9, so COM0, COM10 and bare LPT
  // are held. Longer names that merely start with a device name are held.
  const Name cases[] = {
      {"demo.jar", true},
      {"Lan\xC3\xA7" "eur \xD1\x91\xD0\xB6", true},
      {" leading blank", true},
      {".hidden", true},
      {"console", true},
      {"conx.txt", true},
      {"COM0", true},
      {"COM10", true},
      {"LPT", true},
      {"nul-file", true},
      {"demo.jar:evil", false},
      {"C:evil-mid.txt", false},
      {"con", false},
      {"CON", false},
      {"con.txt", false},
      {"nul.tar.gz", false},
      {"NUL", false},
      {"Aux.JSON", false},
      {"prn", false},
      {"com1", false},
      {"COM9.jar", false},
      {"lpt5.log", false},
      {"nul .txt", false},
      {"COM\xC2\xB9", false},
      {"trailing.", false},
      {"trailing ", false},
      {"tab\there", false},
      {"bell\x07", false},
      {"a<b", false},
      {"a>b", false},
      {"say\"hi\"", false},
      {"pipe|", false},
      {"what?", false},
      {"star*", false},
  };
  for (const Name& c : cases) {
    EXPECT_EQ(platform::windows_can_hold(c.component), c.held) << c.component;
    // The running system applies the rule only when it is Windows.
    EXPECT_EQ(platform::system_can_hold(c.component), c.held || !testsupport::windows) << c.component;
  }
}

TEST(WindowsFileNames, OnlyADotOrABlankAtTheEndIsDroppedWhenAPathEndsWithTheName) {
  // Only a trailing dot or space counts, not a tab or a no-break space. A name made only of dots
  // or spaces counts too.
  const Name dropped[] = {
      {"Space Pack ", true}, {"Pack.", true}, {"Pack. .", true}, {"   ", true}, {"...", true},
      {" Pack", false},      {".Pack", false}, {"Pa ck", false}, {"Pack\t", false}, {"Pack\xC2\xA0", false},  // no-break space
  };
  for (const Name& c : dropped) {
    EXPECT_EQ(platform::windows_drops_end_of(c.component), c.held) << c.component;
    EXPECT_EQ(platform::system_drops_end_of(c.component), c.held && testsupport::windows) << c.component;
  }
}

// Names that differ in letter case beyond ASCII, in the forms that fold in surprising ways.
TEST(CaseFoldedName, NamesOneFileOnThisSystemFoldAlike) {
  struct Pair {
    const char* a;
    const char* b;
    // True when both spellings name the same file on Windows.
    bool one_on_windows;
  };
  const Pair cases[] = {
      {"mods/\xC3\x89t\xC3\xA9.jar", "MODS/\xC3\xA9t\xC3\xA9.JAR", true},      // Été, été
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", true},  // Σοφία, σοφία
      {"\xD0\x81\xD0\xB6", "\xD1\x91\xD0\x96", true},                              // Ёж, ёЖ
      {"\xC3\x9F", "ss", false},                                                        // ß is no double s
      {"caf\xC3\xA9", "cafe\xCC\x81", false},                                          // composed and decomposed é
      {"a.jar", "b.jar", false},
  };
  for (const Pair& c : cases) {
    const bool folded_alike = platform::case_folded_name(c.a) == platform::case_folded_name(c.b);
    // Off Windows no pair may fold alike, so case_folded_name has to keep every name distinct
    // there.
    EXPECT_EQ(folded_alike, c.one_on_windows && testsupport::windows) << c.a << " " << c.b;
  }
  // The empty name folds to empty everywhere; off Windows a mixed-case name comes back unchanged.
  EXPECT_EQ(platform::case_folded_name(""), "");
  if (!testsupport::windows) {
    EXPECT_EQ(platform::case_folded_name("Big.bin"), "Big.bin");
  }
}

}  // namespace
