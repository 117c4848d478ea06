/*
 * Names, makes, finds and removes the launcher's work folders beside a client folder. A work name
 * is the client folder's name, ".virovudized-", the kind's word and a random tail matched by
 * platform::is_random_name; make creates such a folder and puts the marker file in it first, and
 * left_behind and remove_leftovers trust only folders carrying that marker, or for removal still
 * empty. remove_leftovers also deletes the temporary files of replacements in the client folder
 * and, throughout, in the subfolders named in `written`.
 */
#include "workdir/workdir.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "codec/quote.hpp"
#include "platform/file.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_system.hpp"
#include "platform/text.hpp"

namespace virovudized::workdir {
namespace {

namespace fs = std::filesystem;

// Written into every work folder first; no folder of the user holds a file of this name.
constexpr std::string_view kMarkerName = ".virovudized-work";
// Every kind, so is_work_name recognises a leftover of any of them.
constexpr Work kWorks[] = {Work::Backup, Work::New, Work::Old, Work::Shared};

std::string_view work_word(Work work) {
  switch (work) {
    case Work::Backup: return "backup";
    case Work::New: return "new";
    case Work::Old: return "old";
    case Work::Shared: return "shared";
  }
  // Reached only for a value outside the four kinds.
  return "new";
}

std::string work_prefix(const fs::path& name, Work work) {
  // For client folder "game" and Backup this gives "game.virovudized-backup-".
  return platform::utf8_of(name) + ".virovudized-" + std::string(work_word(work)) + "-";
}

bool is_work_name_of(const std::string& item, const fs::path& name, Work work) {
  return platform::is_random_name(item, work_prefix(name, work));
}

bool is_work_name(const std::string& item, const fs::path& name) {
  return std::any_of(std::begin(kWorks), std::end(kWorks), [&](Work work) { return is_work_name_of(item, name, work); });
}

bool is_real_folder(const fs::path& path) { return platform::own_file_type(path) == fs::file_type::directory; }

bool is_real_file(const fs::path& path) { return platform::own_file_type(path) == fs::file_type::regular; }

bool is_empty_folder(const fs::path& path) {
  const auto items = platform::folder_items(path);
  return items && items->empty();
}

std::expected<void, LauncherError> mark(const fs::path& folder) {
  // An empty file is enough, as only its presence marks the folder; a close error fails the
  // marking as well.
  std::FILE* marker = platform::open_for_writing(folder / kMarkerName);
  if (!marker) return std::unexpected(LauncherError::FileErr{platform::IoError::last_os_error()});
  if (std::fclose(marker) != 0) return std::unexpected(LauncherError::FileErr{platform::IoError::last_os_error()});
  return {};
}

// A marked work folder goes with its content; an unmarked one only while empty (a run killed
// between making and marking it).
void remove_work_folder(const fs::path& folder) {
  // A failed removal is ignored; the folder stays for a later run to try again.
  if (is_real_file(folder / kMarkerName) || is_empty_folder(folder)) (void)platform::remove_tree(folder);
}

void remove_work_folders_beside(const Place& place) {
  const auto items = platform::folder_items(place.parent);
  // An unreadable parent leaves every work folder in place.
  if (!items) return;
  for (const auto& [name, type] : *items)
    if (type == fs::file_type::directory && is_work_name(platform::utf8_of(name), place.name))
      remove_work_folder(place.parent / name);
}

// The temporary files of replacements in `folder`, and with `whole_tree` below it too; linked
// folders are not entered, since what they lead to is not the client folder's.
void collect_temporary_files(const fs::path& folder, bool whole_tree, std::vector<fs::path>& found) {
  const auto items = platform::folder_items(folder);
  if (!items) return;
  for (const auto& [name, type] : *items) {
    fs::path path = folder / name;
    if (type == fs::file_type::regular && platform::is_temporary_sibling(path)) found.push_back(std::move(path));
    else if (whole_tree && type == fs::file_type::directory) collect_temporary_files(path, true, found);
  }
}

std::vector<fs::path> temporary_files_in(const fs::path& folder, bool whole_tree) {
  std::vector<fs::path> found;
  // The starting folder is looked up with own_file_type, so a link standing in its place is not
  // followed.
  if (is_real_folder(folder)) collect_temporary_files(folder, whole_tree, found);
  return found;
}

}  // namespace

std::expected<Place, LauncherError> place_of(const fs::path& client_folder) {
  // "game/" has no file name, so its parent path "game" is used; "/" yields an empty name and
  // fails.
  const fs::path path = client_folder.has_filename() ? client_folder : client_folder.parent_path();
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(LauncherError::BackupErr{fscopy::Error{
        fscopy::ErrorKind::InvalidFolder, "Cannot name a backup after \"" + codec::plain_path(client_folder) +
                                              "\": it has no folder name or no parent folder"}});
  fs::path parent = path.parent_path();
  // A bare "game" has an empty parent path, made "." so that joined paths stay relative to the
  // working folder.
  if (parent.empty()) parent = ".";
  return Place{std::move(parent), std::move(name)};
}

std::expected<tempfs::Folder, LauncherError> make(const Place& place, Work work) {
  auto made = tempfs::new_folder_in(place.parent, work_prefix(place.name, work));
  if (!made) return std::unexpected(LauncherError::FileErr{made.error()});
  // When marking fails, the folder is released here and so removed again.
  if (auto marked = mark(made->path()); !marked) return std::unexpected(marked.error());
  return std::move(*made);
}

bool left_behind(const Place& place, Work work) {
  const auto items = platform::folder_items(place.parent);
  if (!items) return false;
  return std::any_of(items->begin(), items->end(), [&](const platform::FolderItem& item) {
    return item.type == fs::file_type::directory && is_work_name_of(platform::utf8_of(item.name), place.name, work) &&
           is_real_file(place.parent / item.name / kMarkerName);
  });
}

void remove_leftovers(const fs::path& client_folder, std::span<const std::string> written) {
  auto place = place_of(client_folder);
  if (!place) return;
  remove_work_folders_beside(*place);
  // The client folder itself is searched one level only; each named subfolder is searched whole.
  std::vector<fs::path> temporary = temporary_files_in(place->folder(), false);
  for (const auto& name : written)
    for (auto& file : temporary_files_in(place->folder() / name, true)) temporary.push_back(std::move(file));
  for (const auto& file : temporary) (void)platform::remove_file(file);
}

}  // namespace virovudized::workdir
