#include "workdir/workdir.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "codec/quote.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"

namespace virovudized::workdir {
namespace {

namespace fs = std::filesystem;

// Written into every work folder first; no folder of the user holds a file of this name.
constexpr std::string_view kMarkerName = ".virovudized-work";
constexpr std::size_t kRandomLength = 6;
constexpr Work kWorks[] = {Work::Backup, Work::New, Work::Old, Work::Shared};

std::string_view work_word(Work work) {
  switch (work) {
    case Work::Backup: return "backup";
    case Work::New: return "new";
    case Work::Old: return "old";
    case Work::Shared: return "shared";
  }
  return "new";
}

std::string work_prefix(const fs::path& name, Work work) {
  return platform::utf8_of(name) + ".virovudized-" + std::string(work_word(work)) + "-";
}

bool is_work_name_of(const std::string& item, const fs::path& name, Work work) {
  const std::string prefix = work_prefix(name, work);
  return item.size() == prefix.size() + kRandomLength && item.starts_with(prefix) &&
         std::all_of(item.begin() + static_cast<std::ptrdiff_t>(prefix.size()), item.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool is_work_name(const std::string& item, const fs::path& name) {
  return std::any_of(std::begin(kWorks), std::end(kWorks), [&](Work work) { return is_work_name_of(item, name, work); });
}

bool is_real_folder(const fs::path& path) {
  std::error_code code;
  return fs::is_directory(fs::symlink_status(path, code));
}

bool is_real_file(const fs::path& path) {
  std::error_code code;
  return fs::is_regular_file(fs::symlink_status(path, code));
}

std::expected<void, LauncherError> mark(const fs::path& folder) {
  std::FILE* marker = platform::open_for_writing(folder / kMarkerName);
  if (!marker) return std::unexpected(LauncherError::FileErr{platform::IoError::last_os_error()});
  if (std::fclose(marker) != 0) return std::unexpected(LauncherError::FileErr{platform::IoError::last_os_error()});
  return {};
}

// A marked work folder goes with its content; an unmarked one only while empty (a run killed
// between making and marking it), which the removal of an empty folder alone does.
void remove_work_folder(const fs::path& folder) {
  std::error_code ignored;
  if (is_real_file(folder / kMarkerName)) fs::remove_all(folder, ignored);
  else fs::remove(folder, ignored);
}

void remove_work_folders_beside(const Place& place) {
  std::vector<fs::path> leftovers;
  std::error_code code;
  for (fs::directory_iterator item(place.parent, code), end; !code && item != end; item.increment(code))
    if (is_work_name(platform::utf8_of(item->path().filename()), place.name) && is_real_folder(item->path()))
      leftovers.push_back(item->path());
  for (const auto& leftover : leftovers) remove_work_folder(leftover);
}

// The temporary files of replacements in `folder`, and with `whole_tree` below it too; linked
// folders are not entered, since what they lead to is not the client folder's.
std::vector<fs::path> temporary_files_in(const fs::path& folder, bool whole_tree) {
  std::vector<fs::path> found;
  const auto look_at = [&](const fs::directory_entry& item) {
    std::error_code code;
    if (item.is_regular_file(code) && !item.is_symlink(code) && platform::is_temporary_sibling(item.path()))
      found.push_back(item.path());
  };
  std::error_code code;
  if (!is_real_folder(folder)) return found;
  if (whole_tree) {
    for (fs::recursive_directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) look_at(*item);
  } else {
    for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) look_at(*item);
  }
  return found;
}

}  // namespace

std::expected<Place, LauncherError> place_of(const fs::path& client_folder) {
  const fs::path path = client_folder.has_filename() ? client_folder : client_folder.parent_path();
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(LauncherError::BackupErr{fscopy::Error{
        fscopy::ErrorKind::InvalidFolder, "Cannot name a backup after \"" + codec::plain_path(client_folder) +
                                              "\": it has no folder name or no parent folder"}});
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  return Place{std::move(parent), std::move(name)};
}

std::expected<tempfs::Folder, LauncherError> make(const Place& place, Work work) {
  auto made = tempfs::new_folder_in(place.parent, work_prefix(place.name, work));
  if (!made) return std::unexpected(LauncherError::FileErr{made.error()});
  if (auto marked = mark(made->path()); !marked) return std::unexpected(marked.error());
  return std::move(*made);
}

bool left_behind(const Place& place, Work work) {
  std::error_code code;
  for (fs::directory_iterator item(place.parent, code), end; !code && item != end; item.increment(code))
    if (is_work_name_of(platform::utf8_of(item->path().filename()), place.name, work) &&
        is_real_file(item->path() / kMarkerName))
      return true;
  return false;
}

void remove_leftovers(const fs::path& client_folder, std::span<const std::string> written) {
  auto place = place_of(client_folder);
  if (!place) return;
  remove_work_folders_beside(*place);
  std::vector<fs::path> temporary = temporary_files_in(place->folder(), false);
  for (const auto& name : written)
    for (auto& file : temporary_files_in(place->folder() / name, true)) temporary.push_back(std::move(file));
  for (const auto& file : temporary) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
}

}  // namespace virovudized::workdir
