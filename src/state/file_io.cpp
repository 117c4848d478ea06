#include "state/file_io.hpp"

#include <limits>

#include "platform/file.hpp"

namespace virovudized {

std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  return status;
}

std::expected<std::string, platform::IoError> read_whole_file(const std::filesystem::path& path) {
  auto content = platform::read_file_up_to(path, std::numeric_limits<std::size_t>::max() - 1);
  if (!content) return std::unexpected(content.error());
  return std::move(content->value());
}

std::expected<void, platform::IoError> replace_file(const std::filesystem::path& target, std::string_view content) {
  return platform::replace_file(target, content, platform::FileAccess::Default);
}

}  // namespace virovudized
