#include "backup/backup.hpp"

#include <cstdint>
#include <string>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "log/log.hpp"
#include "tempfs/tempfs.hpp"
#include "platform/text.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t client_copy_buffer_size = 64000;

struct NamedFolder {
  fs::path parent;
  fs::path name;
};

// The folder's parent and last name, a trailing separator ignored.
std::expected<NamedFolder, LauncherError> split_folder(const fs::path& folder) {
  const fs::path path = folder.has_filename() ? folder : folder.parent_path();
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(LauncherError::BackupErr{fscopy::Error{
        fscopy::ErrorKind::InvalidFolder,
        "Cannot name a backup after \"" + codec::plain_path(folder) + "\": it has no folder name or no parent folder"}});
  return NamedFolder{path.parent_path(), std::move(name)};
}

bool is_taken(const fs::path& path) {
  std::error_code code;
  return fs::symlink_status(path, code).type() != fs::file_type::not_found;
}

LauncherError file_error(const std::error_code& code) { return LauncherError::FileErr{platform::IoError::from_error_code(code)}; }

fscopy::CopyOptions client_copy_options(bool overwrite) {
  fscopy::CopyOptions options;
  options.overwrite = overwrite;
  options.buffer_size = client_copy_buffer_size;
  return options;
}

void log_copy(std::string_view mode, const fs::path& source, const fs::path& client_folder) {
  LOG_INFO("virovudized::update", "Performing {} copy of client from {} to {}", mode, codec::quoted_path(source),
           codec::quoted_path(client_folder));
}

std::expected<void, LauncherError> as_backup_error(std::expected<void, fscopy::Error> result) {
  if (!result) return std::unexpected(LauncherError::BackupErr{result.error()});
  return {};
}

std::expected<void, LauncherError> copy_top_level_items(const fs::path& source, const fs::path& client_folder) {
  auto content = fscopy::folder_content(source, 1);
  if (!content) return std::unexpected(LauncherError::BackupErr{content.error()});
  const fscopy::CopyOptions options;
  for (const auto& folder : content->folders)
    if (auto copied = fscopy::copy_folder(source / folder, client_folder, options); !copied) return as_backup_error(copied);
  for (const auto& file : content->files)
    if (auto copied = fscopy::copy_file(source / file, client_folder / file, options); !copied) return as_backup_error(copied);
  return {};
}

}  // namespace

std::expected<fs::path, LauncherError> find_backup_path(const fs::path& client_folder) {
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  for (std::uint32_t n = 0;; ++n) {
    fs::path candidate = folder->parent / platform::path_from_utf8(platform::utf8_of(folder->name) + "_backup_" + std::to_string(n));
    if (!is_taken(candidate)) return candidate;
  }
}

std::expected<void, LauncherError> make_backup(const fs::path& client_folder) {
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  auto backup = find_backup_path(client_folder);
  if (!backup) return std::unexpected(backup.error());
  LOG_INFO("virovudized::backup", "Making backup of {}", codec::quoted_path(client_folder));
  auto temporary = tempfs::new_folder();
  if (!temporary) return std::unexpected(LauncherError::FileErr{temporary.error()});
  const fscopy::CopyOptions options;
  if (auto copied = fscopy::copy_folder(client_folder, temporary->path(), options); !copied) return as_backup_error(copied);
  const fs::path staged = temporary->path() / backup->filename();
  std::error_code code;
  fs::rename(temporary->path() / folder->name, staged, code);
  if (code) return std::unexpected(file_error(code));
  return as_backup_error(fscopy::move_folder(staged, folder->parent, options));
}

std::vector<std::string> client_entries() {
  return {"asm", "assets", "config", "libraries", "scripts", "servers.dat", "mods", "versions", "start.sh", "start.bat"};
}

std::expected<void, fscopy::Error> copy_client_items(const fs::path& source, const fs::path& destination,
                                                     std::span<const std::string> names,
                                                     const fscopy::CopyOptions& options) {
  std::vector<std::string> present;
  for (const auto& name : names) {
    std::error_code code;
    if (fs::exists(source / name, code)) present.push_back(name);
  }
  for (const auto& name : present) {
    const fs::path item = source / name;
    std::error_code code;
    if (fs::is_directory(item, code)) {
      if (auto copied = fscopy::copy_folder(item, destination, options); !copied) return copied;
    } else if (codec::is_utf8(name)) {
      if (auto copied = fscopy::copy_file(item, destination / name, options); !copied) return copied;
    }
  }
  return {};
}

std::expected<void, LauncherError> full_copy(const fs::path& source, const fs::path& client_folder) {
  log_copy("full", source, client_folder);
  std::error_code code;
  fs::remove_all(client_folder, code);
  if (code) return std::unexpected(file_error(code));
  fs::create_directories(client_folder, code);
  if (code) return std::unexpected(file_error(code));
  return copy_top_level_items(source, client_folder);
}

std::expected<void, LauncherError> major_copy(const fs::path& source, const fs::path& client_folder) {
  log_copy("major", source, client_folder);
  std::vector<fs::path> present;
  for (const auto& entry : client_entries()) {
    std::error_code code;
    if (fs::exists(client_folder / entry, code)) present.push_back(client_folder / entry);
  }
  if (auto removed = fscopy::remove_items(present); !removed) return as_backup_error(removed);
  return as_backup_error(copy_client_items(source, client_folder, client_entries(), client_copy_options(false)));
}

std::expected<void, LauncherError> minor_copy(const fs::path& source, const fs::path& client_folder) {
  log_copy("minor", source, client_folder);
  return as_backup_error(copy_client_items(source, client_folder, client_entries(), client_copy_options(true)));
}

}  // namespace virovudized
