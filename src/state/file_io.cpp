/*
 * Turns the platform's file-type lookup into a file_status, treating a failed lookup and a missing
 * entry alike as absent.
 */
#include "state/file_io.hpp"

#include "platform/file_system.hpp"

namespace virovudized {

std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path) {
  const auto type = platform::file_type(path);
  if (!type || *type == std::filesystem::file_type::not_found) return std::nullopt;
  return std::filesystem::file_status(*type);
}

}  // namespace virovudized
