#include "backup/backup.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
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

std::expected<void, LauncherError> place_top_level_items(const fs::path& source, const fs::path& client_folder) {
  auto content = fscopy::folder_content(source, 1);
  if (!content) return std::unexpected(LauncherError::BackupErr{content.error()});
  const fscopy::CopyOptions options;
  for (const auto& folder : content->folders)
    if (auto placed = fscopy::place_folder(source / folder, client_folder, options); !placed) return as_backup_error(placed);
  for (const auto& file : content->files)
    if (auto placed = fscopy::place_file(source / file, client_folder / file, options); !placed) return as_backup_error(placed);
  return {};
}

// The temporary name beside the client folder for one kind of work on it.
std::string work_prefix(const fs::path& name, std::string_view work) {
  return platform::utf8_of(name) + "." + std::string(work) + "-";
}

// A new folder beside the client folder, under the temporary name of `work`.
std::expected<tempfs::Folder, LauncherError> work_folder(const NamedFolder& folder, std::string_view work) {
  auto made = tempfs::new_folder_in(folder.parent, work_prefix(folder.name, work));
  if (!made) return std::unexpected(LauncherError::FileErr{made.error()});
  return std::move(*made);
}

constexpr std::string_view leftover_kinds[] = {"backup", "new", "old"};
constexpr std::size_t random_suffix_length = 6;

bool is_leftover_of(const std::string& item, const fs::path& name) {
  for (const auto work : leftover_kinds) {
    const std::string prefix = work_prefix(name, work);
    if (item.size() != prefix.size() + random_suffix_length || !item.starts_with(prefix)) continue;
    return std::all_of(item.begin() + prefix.size(), item.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  }
  return false;
}

// Calls `add` with each regular file below `folder` (or `folder` itself), relative to `root`;
// linked folders are not entered, since removing the tree would not remove what they lead to.
template <class Add>
void for_regular_files(const fs::path& root, const fs::path& folder, Add add) {
  std::error_code code;
  const auto status = fs::symlink_status(folder, code);
  if (fs::is_regular_file(status)) add(platform::utf8_of(folder.lexically_relative(root)));
  if (!fs::is_directory(status)) return;
  for (fs::recursive_directory_iterator item(folder, code), end; !code && item != end; item.increment(code))
    if (item->is_regular_file(code) && !item->is_symlink(code)) add(platform::utf8_of(item->path().lexically_relative(root)));
}

// Renames `fresh` to `client_folder`; an existing client folder is renamed away first and removed
// once `fresh` has taken its place (its files are in the backup by then).
std::expected<void, LauncherError> replace_folder(const fs::path& client_folder, const fs::path& fresh,
                                                  const NamedFolder& folder) {
  std::error_code code;
  std::optional<tempfs::Folder> replaced;
  if (fs::exists(fs::symlink_status(client_folder, code))) {
    auto old = work_folder(folder, "old");
    if (!old) return std::unexpected(old.error());
    fs::rename(client_folder, old->path() / folder.name, code);
    if (code) return std::unexpected(file_error(code));
    replaced = std::move(*old);
  }
  fs::rename(fresh, client_folder, code);
  if (code) {
    std::error_code ignored;  // the old client folder goes back where it was
    if (replaced) fs::rename(replaced->path() / folder.name, client_folder, ignored);
    return std::unexpected(file_error(code));
  }
  return {};
}

fs::path first_free_backup(const NamedFolder& folder) {
  for (std::uint32_t n = 0;; ++n) {
    fs::path candidate = folder.parent / platform::path_from_utf8(platform::utf8_of(folder.name) + "_backup_" + std::to_string(n));
    if (!is_taken(candidate)) return candidate;
  }
}

bool is_regular_file_itself(const fs::path& path) {
  std::error_code code;
  return fs::is_regular_file(fs::symlink_status(path, code));
}

}  // namespace

std::set<std::string> files_leaving(CopyMode mode, const fs::path& source, const fs::path& client_folder) {
  std::set<std::string> files;
  const auto add = [&](std::string file) { files.insert(std::move(file)); };
  switch (mode) {
    case CopyMode::Full: for_regular_files(client_folder, client_folder, add); break;
    case CopyMode::Major:
      for (const auto& entry : client_entries()) for_regular_files(client_folder, client_folder / entry, add);
      break;
    case CopyMode::Minor:
      // Files the source brings that replace a file of the client folder.
      for (const auto& entry : client_entries())
        for_regular_files(source, source / entry, [&](std::string file) {
          if (is_regular_file_itself(client_folder / file)) files.insert(std::move(file));
        });
      break;
  }
  return files;
}

void remove_leftovers(const fs::path& client_folder) {
  auto folder = split_folder(client_folder);
  if (!folder) return;
  std::error_code code;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator item(folder->parent, code), end; !code && item != end; item.increment(code))
    if (is_leftover_of(platform::utf8_of(item->path().filename()), folder->name)) leftovers.push_back(item->path());
  for (const auto& leftover : leftovers) fs::remove_all(leftover, code);
}

std::expected<fs::path, LauncherError> find_backup_path(const fs::path& client_folder) {
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  return first_free_backup(*folder);
}

std::expected<void, LauncherError> make_backup(const fs::path& client_folder, const std::set<std::string>& leaving) {
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  const fs::path backup = first_free_backup(*folder);
  LOG_INFO("virovudized::backup", "Making backup of {}", codec::quoted_path(client_folder));
  auto staging = work_folder(*folder, "backup");
  if (!staging) return std::unexpected(staging.error());
  if (auto copied = fscopy::copy_folder_sharing(client_folder, staging->path(), {}, leaving); !copied)
    return as_backup_error(copied);
  std::error_code code;
  fs::rename(staging->path() / folder->name, backup, code);
  if (code) return std::unexpected(file_error(code));
  return {};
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
      if (auto placed = fscopy::place_folder(item, destination, options); !placed) return placed;
    } else if (codec::is_utf8(name)) {
      if (auto placed = fscopy::place_file(item, destination / name, options); !placed) return placed;
    }
  }
  return {};
}

std::expected<void, LauncherError> full_copy(const fs::path& source, const fs::path& client_folder,
                                             const BeforeCommit& before_commit) {
  log_copy("full", source, client_folder);
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  std::error_code code;
  fs::create_directories(folder->parent, code);
  if (code) return std::unexpected(file_error(code));
  auto staging = work_folder(*folder, "new");
  if (!staging) return std::unexpected(staging.error());
  const fs::path fresh = staging->path() / folder->name;
  fs::create_directory(fresh, code);
  if (code) return std::unexpected(file_error(code));
  if (auto placed = place_top_level_items(source, fresh); !placed) return placed;
  if (auto completed = before_commit(fresh); !completed) return completed;
  return replace_folder(client_folder, fresh, *folder);
}

std::expected<void, LauncherError> add_to_client_folder(const fs::path& client_folder, const BeforeCommit& write) {
  auto folder = split_folder(client_folder);
  if (!folder) return std::unexpected(folder.error());
  auto staging = work_folder(*folder, "new");
  if (!staging) return std::unexpected(staging.error());
  if (auto written = write(staging->path()); !written) return written;
  std::error_code code;
  for (fs::directory_iterator item(staging->path(), code), end; !code && item != end; item.increment(code)) {
    std::error_code renamed;
    fs::rename(item->path(), client_folder / item->path().filename(), renamed);
    if (renamed) return std::unexpected(file_error(renamed));
  }
  if (code) return std::unexpected(file_error(code));
  return {};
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
