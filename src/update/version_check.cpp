/*
 * Compares the server's announced launcher version with the running one's major and minor numbers
 * and turns the result into the log line; announced pairs the version with this system's download
 * link from the same metadata.
 */
#include "update/version_check.hpp"

namespace virovudized {
namespace {

AnnouncedLauncher announced(const semver::Version& version, const yggdrasil::ServerMeta& meta) {
  const auto link = yggdrasil::launcher_link(meta);
  return {version, link ? std::optional<std::string>(*link) : std::nullopt};
}

std::string announcement(const char* kind, const AnnouncedLauncher& launcher) {
  std::string text = std::string("There is new ") + kind + " version " + launcher.version.to_string();
  if (launcher.link) text += ", download it at " + *launcher.link;
  return text;
}

}  // namespace

LauncherVersionStatus check_launcher_version(const yggdrasil::MetaPayload& metadata, std::uint64_t own_major,
                                             std::uint64_t own_minor) {
  const auto& server = metadata.meta.launcher_version;
  using Status = LauncherVersionStatus;
  // A server that announces no launcher version counts as up to date.
  if (!server) return {Status::UpToDate{}};
  if (server->major > own_major) return {Status::Major{announced(*server, metadata.meta)}};
  // With own 1.7, server 2.0.0 is Major, 1.8.0 Minor, and 0.9.0 also Minor since only 9 > 7 is
  // checked; 1.7.5 is up to date.
  if (server->minor > own_minor) return {Status::Minor{announced(*server, metadata.meta)}};
  return {Status::UpToDate{}};
}

std::string format_version_status(const LauncherVersionStatus& status) {
  struct Text {
    std::string operator()(const LauncherVersionStatus::UpToDate&) const { return "Up to date"; }
    std::string operator()(const LauncherVersionStatus::Minor& minor) const { return announcement("minor", minor.launcher); }
    std::string operator()(const LauncherVersionStatus::Major& major) const { return announcement("major", major.launcher); }
  };
  return std::visit(Text{}, status.value);
}

}  // namespace virovudized
