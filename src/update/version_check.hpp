#pragma once
// Whether the server announces a newer launcher than the running one, as the log line tells it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "semver/version.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized {

// A newer launcher the server announces, and where to download it for this system.
struct AnnouncedLauncher {
  semver::Version version;
  std::optional<std::string> link;
  bool operator==(const AnnouncedLauncher&) const = default;
};

struct LauncherVersionStatus {
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct Minor {
    AnnouncedLauncher launcher;
    bool operator==(const Minor&) const = default;
  };
  struct Major {
    AnnouncedLauncher launcher;
    bool operator==(const Major&) const = default;
  };
  std::variant<UpToDate, Minor, Major> value;
  bool operator==(const LauncherVersionStatus&) const = default;
};

// Compares only the major and minor numbers: a higher server major is Major, else a higher server
// minor is Minor (even under a lower major).
LauncherVersionStatus check_launcher_version(const yggdrasil::MetaPayload& metadata, std::uint64_t own_major,
                                             std::uint64_t own_minor);

// "Up to date", or "There is new minor version 1.8.0, download it at <link>".
std::string format_version_status(const LauncherVersionStatus& status);

}  // namespace virovudized
