#include "platform/file_system.hpp"

#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::expected<fs::file_type, IoError> type_of(const fs::file_status& status, const std::error_code& code) {
  if (status.type() == fs::file_type::not_found) return fs::file_type::not_found;
  if (code) return std::unexpected(IoError::from_error_code(code));
  return status.type();
}

std::expected<void, IoError> done(const std::error_code& code) {
  if (code) return std::unexpected(IoError::from_error_code(code));
  return {};
}

}  // namespace

std::expected<fs::file_type, IoError> file_type(const fs::path& path) {
  std::error_code code;
  const auto status = fs::status(path, code);
  return type_of(status, code);
}

std::expected<fs::file_type, IoError> own_file_type(const fs::path& path) {
  std::error_code code;
  const auto status = fs::symlink_status(path, code);
  return type_of(status, code);
}

std::expected<std::vector<FolderItem>, IoError> folder_items(const fs::path& folder) {
  std::vector<FolderItem> items;
  std::error_code code;
  for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) {
    const auto type = item->symlink_status(code).type();
    if (code) break;
    items.push_back({item->path().filename(), type});
  }
  if (code) return std::unexpected(IoError::from_error_code(code));
  return items;
}

std::expected<void, IoError> create_folder(const fs::path& folder) {
  std::error_code code;
  fs::create_directory(folder, code);
  return done(code);
}

std::expected<void, IoError> create_folders(const fs::path& folder) {
  std::error_code code;
  fs::create_directories(folder, code);
  return done(code);
}

std::expected<void, IoError> rename_item(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::rename(from, to, code);
  return done(code);
}

std::expected<fs::path, IoError> canonical_path(const fs::path& path) {
  std::error_code code;
  fs::path canonical = fs::canonical(path, code);
  if (code) return std::unexpected(IoError::from_error_code(code));
  return canonical;
}

}  // namespace platform
