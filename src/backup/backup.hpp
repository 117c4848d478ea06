#pragma once
// The numbered backup of the client folder and the three ways of copying a new client into it.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "errors/errors.hpp"
#include "fscopy/fscopy.hpp"

namespace virovudized {

// The first free sibling "<name>_backup_<n>" of the client folder. A folder without a name or
// without a parent (a root) cannot be named after and fails with BackupErr.
std::expected<std::filesystem::path, LauncherError> find_backup_path(const std::filesystem::path& client_folder);

// Copies the existing client folder to its backup folder, through a temporary folder.
std::expected<void, LauncherError> make_backup(const std::filesystem::path& client_folder);

// The names that the major and minor copies replace, relative to the client and source folders.
std::vector<std::string> client_entries();

// Copies source/name to destination/name for each name the source holds.
std::expected<void, fscopy::Error> copy_client_items(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     std::span<const std::string> names,
                                                     const fscopy::CopyOptions& options);

// Replaces the client folder by the source folder's content (no client installed yet).
std::expected<void, LauncherError> full_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder);
// Removes the client entries the folder holds, then copies those the source holds.
std::expected<void, LauncherError> major_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder);
// Copies the client entries the source holds over the folder's, overwriting files.
std::expected<void, LauncherError> minor_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder);

}  // namespace virovudized
