#pragma once
// The work folders beside the client folder. A backup, or a new client folder, is built beside the
// client folder under a work name ("<name>.virovudized-backup-", "-new-", or "-old-" for a replaced
// client folder, each followed by six letters and digits) and renamed into place when complete.
// Each work folder is marked as the launcher's own before anything is put in it, so that what an
// interrupted run left is told for certain from the user's folders, whatever their names.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "errors/errors.hpp"
#include "tempfs/tempfs.hpp"

namespace virovudized::workdir {

// The client folder as a name in its parent folder. A bare relative name ("game", "game/") lies
// in the working folder, ".".
struct Place {
  std::filesystem::path parent;
  std::filesystem::path name;
  std::filesystem::path folder() const { return parent / name; }
};

// Fails with BackupErr for a folder that has no name or no parent (a root).
std::expected<Place, LauncherError> place_of(const std::filesystem::path& client_folder);

// Shared stands beside the client folder while its files share data with a backup: from the
// backup until the install has replaced them, or until stop_sharing has given them copies of their own.
enum class Work { Backup, New, Old, Shared };

// A new, marked work folder beside the client folder; removed with its content when released.
// Failure: FileErr.
std::expected<tempfs::Folder, LauncherError> make(const Place& place, Work work);

// Whether an interrupted run left a marked work folder of kind `work` beside the client folder.
bool left_behind(const Place& place, Work work);

// Removes what interrupted runs left: the marked work folders beside the client folder (and those
// still empty, killed before their marking), and the temporary files of replacements
// (platform::temporary_sibling) in the client folder and in its folders named in `written`.
// Nothing else is touched; a failure leaves the item for the next run.
void remove_leftovers(const std::filesystem::path& client_folder, std::span<const std::string> written);

}  // namespace virovudized::workdir
