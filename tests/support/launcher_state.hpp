#pragma once
// Test helpers: a state folder as the launcher leaves it, signed in or not.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "semver/version.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"

namespace testsupport {

inline constexpr const char* saved_password = "s3cret-pass";

// A state folder with a client of 1.2.3, signed in under `saved_password` or not.
inline std::filesystem::path state_folder(const std::filesystem::path& dir, bool signed_in) {
  std::filesystem::create_directories(dir);
  virovudized::LauncherInfo info{*semver::parse("1.2.3"), std::nullopt};
  if (signed_in) {
    yggdrasil::LastLogin login{"access", "client", {}};
    login.selected_profile.id = "abcdef";
    login.selected_profile.name = "Steve";
    info.last_login = virovudized::encrypt_last_login(login, saved_password).value();
  }
  EXPECT_TRUE(virovudized::save_launcher_info(dir, info).has_value());
  return dir;
}

inline bool still_signed_in(const std::filesystem::path& dir) {
  auto info = virovudized::load_launcher_info(dir);
  return info && *info && (*info)->last_login.has_value();
}

}  // namespace testsupport
