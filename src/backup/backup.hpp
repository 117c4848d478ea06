#pragma once
// The numbered backup of the client folder and the three ways of copying a new client into it.
//
// Neither step leaves a half-made folder under a name that looks finished: the backup and the new
// client folder of a full copy are built beside the client folder under temporary names
// ("<name>.backup-", "<name>.new-", and "<name>.old-" for a replaced client folder, each followed
// by six letters and digits) and renamed into place when complete.

#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "errors/errors.hpp"
#include "fscopy/fscopy.hpp"

namespace virovudized {

enum class CopyMode { Full, Major, Minor };

// The first free sibling "<name>_backup_<n>" of the client folder. A folder without a name or
// without a parent (a root) cannot be named after and fails with BackupErr.
std::expected<std::filesystem::path, LauncherError> find_backup_path(const std::filesystem::path& client_folder);

// The client folder's files (relative paths, generic form) that a copy in `mode` from `source` takes out of it,
// by removal or replacement, without writing into them.
std::set<std::string> files_leaving(CopyMode mode, const std::filesystem::path& source,
                                              const std::filesystem::path& client_folder);

// Copies the existing client folder, linked folders' content included, to its backup folder. The
// files in `leaving` (see files_leaving) share their content with the backup where the file system
// allows, since the copy that follows takes them out of the client folder. A failure removes what
// the backup wrote.
std::expected<void, LauncherError> make_backup(const std::filesystem::path& client_folder,
                                               const std::set<std::string>& leaving);

// Removes what an interrupted backup or full copy of this client folder left beside it (only the
// temporary names above).
void remove_leftovers(const std::filesystem::path& client_folder);

// The names that the major and minor copies replace, relative to the client and source folders.
std::vector<std::string> client_entries();

// Brings source/name to destination/name for each name the source holds. The source is the
// unpacked client: what can be renamed into place is moved, so the source loses it.
std::expected<void, fscopy::Error> copy_client_items(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     std::span<const std::string> names,
                                                     const fscopy::CopyOptions& options);

// Runs on the new client folder once it is complete, before it takes the client folder's place.
using BeforeCommit = std::function<std::expected<void, LauncherError>(const std::filesystem::path& new_client_folder)>;

// Replaces the client folder by the source folder's content (no client installed yet). The client
// folder stays as it was until the new one, with what `before_commit` added, is complete.
std::expected<void, LauncherError> full_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder,
                                             const BeforeCommit& before_commit);
// Lets `write` put new files into a temporary folder beside the client folder, then renames each
// into the client folder, replacing a file of the same name: an interruption leaves no partial
// file inside it. A failed rename is FileErr.
std::expected<void, LauncherError> add_to_client_folder(const std::filesystem::path& client_folder,
                                                        const BeforeCommit& write);
// Removes the client entries the folder holds, then copies those the source holds.
std::expected<void, LauncherError> major_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder);
// Copies the client entries the source holds over the folder's, overwriting files.
std::expected<void, LauncherError> minor_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder);

}  // namespace virovudized
