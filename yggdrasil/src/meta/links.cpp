/*
 * Picks the download link for the built-for system, giving none when the links, their launcher or
 * client entry, or a matching system name is absent.
 */
#include "yggdrasil/meta.hpp"

#include "platform/system.hpp"

namespace yggdrasil {
namespace {

std::optional<std::string_view> link_of(const std::optional<PlatformLinks>& links) {
  if (!links) return std::nullopt;
  return link_for_os(*links);
}

}  // namespace

std::optional<std::string_view> link_for_os(const PlatformLinks& links) {
  // Only "linux", "windows" and "macos" map to an entry, and the last maps to the mac member.
  const std::string_view built_for_os = platform::system_name();
  if (built_for_os == "linux") return links.linux;
  if (built_for_os == "windows") return links.windows;
  if (built_for_os == "macos") return links.mac;
  return std::nullopt;
}

std::optional<std::string_view> launcher_link(const ServerMeta& meta) {
  if (!meta.links) return std::nullopt;
  return link_of(meta.links->launcher);
}

std::optional<std::string_view> client_link(const ServerMeta& meta) {
  if (!meta.links) return std::nullopt;
  return link_of(meta.links->client);
}

}  // namespace yggdrasil
