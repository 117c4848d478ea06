#include "state/file_io.hpp"

namespace virovudized {

std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  return status;
}

}  // namespace virovudized
