/*
 * Checks how check_launcher_version compares the launcher version announced in server metadata
 * with an own major and minor version, and what text format_version_status makes of the resulting
 * status. The helpers build metadata with or without a version and with or without links. Each
 * test feeds that metadata through both functions and compares the text or the status value.
 */
#include "update/version_check.hpp"

#include <gtest/gtest.h>

namespace {

using namespace virovudized;

yggdrasil::MetaPayload announcing(const char* launcher_version, std::optional<yggdrasil::ServerLinks> links) {
  yggdrasil::MetaPayload metadata;
  if (launcher_version) metadata.meta.launcher_version = semver::parse(launcher_version).value();
  metadata.meta.links = std::move(links);
  return metadata;
}

// Three different links, so an expected text shows which platform's entry was picked for this
// system.
const yggdrasil::ServerLinks with_launcher = [] {
  yggdrasil::ServerLinks links;
  links.launcher = yggdrasil::PlatformLinks{"L", "W", "M"};
  return links;
}();

// The link for this system: the Windows program offers the "windows" one.
#ifdef _WIN32
const std::string own_link = "W";
#else
const std::string own_link = "L";
#endif

TEST(LauncherVersionCheck, ComparesMajorThenMinorAgainstTheOwnVersion) {
  struct Case {
    const char* server;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "Up to date"},
      {"1.7.0", "Up to date"},
      {"1.7.9", "Up to date"},
      {"1.6.5", "Up to date"},
      {"1.8.0", "There is new minor version 1.8.0, download it at " + own_link},
      {"1.8.0-rc.1+b.2", "There is new minor version 1.8.0-rc.1+b.2, download it at " + own_link},
      {"2.0.0", "There is new major version 2.0.0, download it at " + own_link},
      {"0.9.0", "There is new minor version 0.9.0, download it at " + own_link},
  };
  // The own version is 1.7 throughout. A missing or not newer version gives the up-to-date text,
  // and the announced version is printed as given, with its pre-release and build parts.
  for (const auto& c : cases)
    EXPECT_EQ(format_version_status(check_launcher_version(announcing(c.server, with_launcher), 1, 7)), c.text)
        << (c.server ? c.server : "null");
}

TEST(LauncherVersionCheck, StatusOwnsTheVersionAndLinkForThisSystem) {
  const LauncherVersionStatus expected{LauncherVersionStatus::Major{{semver::parse("2.1.0").value(), own_link}}};
  EXPECT_EQ(check_launcher_version(announcing("2.1.0", with_launcher), 1, 7), expected);
}

TEST(LauncherVersionCheck, WithoutALauncherLinkTheTextEndsAfterTheVersion) {
  // Both no links at all and links without a launcher entry drop the download part of the text.
  for (const auto& links : {std::optional<yggdrasil::ServerLinks>{}, std::optional(yggdrasil::ServerLinks{})}) {
    EXPECT_EQ(format_version_status(check_launcher_version(announcing("1.8.0", links), 1, 7)),
              "There is new minor version 1.8.0");
    EXPECT_EQ(format_version_status(check_launcher_version(announcing("3.0.0", links), 1, 7)),
              "There is new major version 3.0.0");
  }
}

}  // namespace
