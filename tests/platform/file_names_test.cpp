#include "platform/file_names.hpp"

#include <gtest/gtest.h>

#include "support/os_error.hpp"

namespace {

struct Name {
  const char* component;
  bool held;
};

// Pure rule, checked on every host; only the Windows build applies it.
TEST(WindowsFileNames, DevicesStreamsFoldedEndsAndForbiddenCharactersAreRefused) {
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

}  // namespace
