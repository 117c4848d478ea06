#pragma once
// The install's record of what it has begun beside the client folder, and the repair of what a run
// that ended without finishing left there.
//
// A backup, once complete, never changes, and once a run is over no file of the client folder
// shares its data with one. An install begins by marking, beside the client folder, that this run
// installs there ("<name>.virovudized-shared-" and six letters and digits); the backup then shares
// data with the client files the install is about to replace, and the mark stays until the install
// has replaced them, or has given them copies of their own on failure. What the install builds
// beside the client folder goes into work folders ("<name>.virovudized-backup-", "-new-", "-old-"),
// renamed into place when complete. Every mark and work folder names the run that made it, so the
// repair takes only what ended runs left, never a running one's.

#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "errors/errors.hpp"
#include "runtime/runtime.hpp"
#include "tempfs/tempfs.hpp"

namespace virovudized::install {

// The client folder as a name in its parent folder. A bare relative name ("game", "game/") lies
// in the working folder, ".".
struct Place {
  std::filesystem::path parent;
  std::filesystem::path name;
  std::filesystem::path folder() const { return parent / name; }
};

// Fails with BackupErr for a folder that has no name or no parent (a root).
std::expected<Place, LauncherError> place_of(const std::filesystem::path& client_folder);

enum class Work { Backup, New, Old };

// A new work folder beside the client folder that names this run; removed with its content when
// released. Failure: FileErr.
std::expected<tempfs::Folder, LauncherError> make_work_folder(const Place& place, Work work);

// The first "<name>_backup_<n>" beside the client folder, n from 0, that nothing holds.
std::filesystem::path find_backup_path(const Place& place);

// One install into an existing client folder, from its mark to its end. An install that is not
// finished is abandoned when the record goes: the client files still shared get copies of their
// own, the temporary files of replacements in `entries` go, then the mark; a mark whose files
// could not all be given copies stays for the next run's repair.
class Record {
 public:
  // Marks the install; `entries` are the client folder's items it writes into. Failure: FileErr,
  // or BackupErr for a folder without a name or parent.
  static std::expected<Record, LauncherError> begin(const std::filesystem::path& client_folder,
                                                    std::vector<std::string> entries);
  Record(Record&& other) noexcept;
  Record& operator=(Record&&) = delete;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record();

  // Copies the client folder, linked folders' content included, to find_backup_path and gives
  // that path. The files named in `leaving` (relative, UTF-8), which the install takes out of the
  // client folder, share their data with the backup where the file system allows; one with a
  // name elsewhere, or reached through a link, is copied all the same (fscopy::copy_folder). The
  // copy spreads its files over `workers`. A failure removes what the backup wrote.
  std::expected<std::filesystem::path, LauncherError> make_backup(const std::set<std::string>& leaving,
                                                                  runtime::Runtime& workers);

  // The install is complete and has taken every shared file out of the client folder.
  void finish();

 private:
  Record(std::filesystem::path client_folder, Place place, std::filesystem::path mark, std::vector<std::string> entries);
  void abandon();

  std::filesystem::path client_folder_;
  Place place_;
  std::filesystem::path mark_;  // empty once finished or moved from
  std::vector<std::string> entries_;
  std::filesystem::path backup_;  // empty until made
  std::set<std::string> shared_;
};

// Undoes what ended runs left beside and in the client folder, before a command writes into it or
// starts the game: after an unfinished install, the client files sharing data with a backup get
// copies of their own and the temporary files of replacements in `entries` go; work folders and
// marks of ended runs go, as do the temporary files of replacements beside the state file. While
// another run's install goes on, only ended runs' work folders are touched. Failure: BackupErr
// when a file cannot be given a copy of its own (the mark then stays); what cannot be removed is
// left for the next run.
std::expected<void, LauncherError> repair(const std::filesystem::path& client_folder, std::span<const std::string> entries);

// Removes the unpacked folders that ended runs left in the system's temporary folder.
void reclaim_unpacked_folders();

}  // namespace virovudized::install
