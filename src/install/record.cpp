#include "install/record.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "codec/quote.hpp"
#include "fscopy/fscopy.hpp"
#include "log/log.hpp"
#include "platform/file.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_system.hpp"
#include "platform/run_identity.hpp"
#include "platform/text.hpp"

namespace virovudized::install {
namespace {

namespace fs = std::filesystem;

// Written into every work folder and mark first: the run that made it, one line (empty where the
// system cannot name runs, and in what earlier versions wrote). No folder of the user holds a file
// of this name.
constexpr std::string_view kMarkerName = ".virovudized-work";
constexpr std::size_t kMarkerLimit = 512;

// The kinds of folders beside the client folder; Shared is the install's mark.
enum class Kind { Backup, New, Old, Shared };
constexpr Kind kKinds[] = {Kind::Backup, Kind::New, Kind::Old, Kind::Shared};

Kind kind_of(Work work) {
  switch (work) {
    case Work::Backup: return Kind::Backup;
    case Work::New: return Kind::New;
    case Work::Old: return Kind::Old;
  }
  return Kind::New;
}

std::string_view kind_word(Kind kind) {
  switch (kind) {
    case Kind::Backup: return "backup";
    case Kind::New: return "new";
    case Kind::Old: return "old";
    case Kind::Shared: return "shared";
  }
  return "new";
}

std::string kind_prefix(const fs::path& name, Kind kind) {
  return platform::utf8_of(name) + ".virovudized-" + std::string(kind_word(kind)) + "-";
}

std::optional<Kind> kind_named(const std::string& item, const fs::path& name) {
  for (const Kind kind : kKinds)
    if (platform::is_random_name(item, kind_prefix(name, kind))) return kind;
  return std::nullopt;
}

bool is_real_folder(const fs::path& path) { return platform::own_file_type(path) == fs::file_type::directory; }

bool is_real_file(const fs::path& path) { return platform::own_file_type(path) == fs::file_type::regular; }

bool is_empty_folder(const fs::path& path) {
  const auto items = platform::folder_items(path);
  return items && items->empty();
}

std::expected<void, LauncherError> write_marker(const fs::path& folder) {
  const std::string run = platform::this_run().value_or("");
  const std::string content = run.empty() ? run : run + "\n";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> marker(platform::open_for_writing(folder / kMarkerName), &std::fclose);
  if (!marker || std::fwrite(content.data(), 1, content.size(), marker.get()) != content.size() ||
      std::fclose(marker.release()) != 0)
    return std::unexpected(LauncherError::FileErr{platform::IoError::last_os_error()});
  return {};
}

std::expected<tempfs::Folder, LauncherError> make_folder(const Place& place, Kind kind) {
  auto made = tempfs::new_folder_in(place.parent, kind_prefix(place.name, kind));
  if (!made) return std::unexpected(LauncherError::FileErr{made.error()});
  if (auto marked = write_marker(made->path()); !marked) return std::unexpected(marked.error());
  return std::move(*made);
}

enum class Owner { Running, Ended, Unmarked };

// Whose a folder of a work name is: a marker that names no run is an earlier version's, or one
// written where runs cannot be named, and is taken for an ended run's as the lock keeps runs apart.
Owner owner_of(const fs::path& folder) {
  const fs::path marker = folder / kMarkerName;
  if (!is_real_file(marker)) return Owner::Unmarked;
  const auto content = platform::read_file_up_to(marker, kMarkerLimit);
  if (!content || !*content) return Owner::Ended;
  std::string run = std::move(**content);
  if (run.ends_with('\n')) run.pop_back();
  return run.empty() || platform::run_has_ended(run) ? Owner::Ended : Owner::Running;
}

// Whether `file` in the client folder is another name of the backup's `copy`.
bool shares_data(const fs::path& file, const fs::path& copy) {
  const auto own = platform::file_identity(file);
  if (!own || own->names < 2) return false;
  const auto other = platform::file_identity(copy);
  return other && other->is_same_file_as(*own);
}

// Gives the client folder's file `name` a copy of its own, made beside it and renamed over it,
// when it is another name of the file of that name in `backup`.
std::expected<void, LauncherError> unshare(const fs::path& client_folder, const fs::path& backup, const std::string& name) {
  const fs::path relative = platform::path_from_utf8(name);
  if (!shares_data(client_folder / relative, backup / relative)) return {};
  fscopy::CopyOptions options;
  options.overwrite = true;
  if (auto copied = fscopy::copy_file(backup / relative, client_folder / relative, options); !copied)
    return std::unexpected(LauncherError::BackupErr{copied.error()});
  return {};
}

// Whether `item` is a backup's name, "<name>_backup_<n>".
bool is_backup_name(const std::string& item, const Place& place) {
  const std::string prefix = platform::utf8_of(place.name) + "_backup_";
  return item.size() > prefix.size() && item.starts_with(prefix) &&
         std::all_of(item.begin() + static_cast<std::ptrdiff_t>(prefix.size()), item.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Every file of the client folder that shares its data with any backup of it gets a copy of its own.
std::expected<void, LauncherError> unshare_with_backups(const Place& place, const std::vector<platform::FolderItem>& beside) {
  std::vector<fs::path> backups;
  for (const auto& item : beside)
    if (is_backup_name(platform::utf8_of(item.name), place)) backups.push_back(place.parent / item.name);
  std::expected<void, LauncherError> result;
  for (const auto& name : fscopy::regular_files(place.folder(), place.folder()))
    for (const auto& backup : backups)
      if (result) result = unshare(place.folder(), backup, name);
  return result;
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

void remove_temporary_files(const fs::path& folder, bool whole_tree) {
  if (!is_real_folder(folder)) return;
  std::vector<fs::path> found;
  collect_temporary_files(folder, whole_tree, found);
  for (const auto& file : found) (void)platform::remove_file(file);
}

void remove_temporary_files_in(const fs::path& client_folder, std::span<const std::string> entries) {
  for (const auto& entry : entries) remove_temporary_files(client_folder / platform::path_from_utf8(entry), true);
}

// A mark or work folder goes with its content, the marker last, so that a removal cut short still
// leaves a folder known as the launcher's.
void remove_marked(const fs::path& folder) {
  if (const auto items = platform::folder_items(folder))
    for (const auto& item : *items)
      if (item.name != kMarkerName) (void)platform::remove_tree(folder / item.name);
  (void)platform::remove_tree(folder);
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

std::expected<tempfs::Folder, LauncherError> make_work_folder(const Place& place, Work work) {
  return make_folder(place, kind_of(work));
}

fs::path find_backup_path(const Place& place) {
  for (std::uint32_t n = 0;; ++n) {
    fs::path candidate = place.parent / platform::path_from_utf8(platform::utf8_of(place.name) + "_backup_" + std::to_string(n));
    if (platform::own_file_type(candidate) == fs::file_type::not_found) return candidate;
  }
}

std::expected<Record, LauncherError> Record::begin(const fs::path& client_folder, std::vector<std::string> entries) {
  auto place = place_of(client_folder);
  if (!place) return std::unexpected(place.error());
  auto mark = make_folder(*place, Kind::Shared);
  if (!mark) return std::unexpected(mark.error());
  // Not removed at an end request: a run ended while files are shared leaves it for the repair.
  auto kept = mark->detach();
  if (!kept) return std::unexpected(LauncherError::FileErr{kept.error()});
  return Record(client_folder, std::move(*place), std::move(*kept), std::move(entries));
}

Record::Record(fs::path client_folder, Place place, fs::path mark, std::vector<std::string> entries)
    : client_folder_(std::move(client_folder)), place_(std::move(place)), mark_(std::move(mark)), entries_(std::move(entries)) {}

Record::Record(Record&& other) noexcept
    : client_folder_(std::move(other.client_folder_)),
      place_(std::move(other.place_)),
      mark_(std::exchange(other.mark_, {})),
      entries_(std::move(other.entries_)),
      backup_(std::exchange(other.backup_, {})),
      shared_(std::move(other.shared_)) {}

Record::~Record() { abandon(); }

std::expected<fs::path, LauncherError> Record::make_backup(const std::set<std::string>& leaving, runtime::Runtime& workers) {
  const fs::path backup = find_backup_path(place_);
  LOG_INFO("virovudized::backup", "Making backup of {}", codec::quoted_path(client_folder_));
  auto staging = make_work_folder(place_, Work::Backup);
  if (!staging) return std::unexpected(staging.error());
  fscopy::CopyOptions options;
  options.enter_linked_folders = true;
  if (auto copied = fscopy::copy_folder(client_folder_, staging->path(), options, workers, leaving); !copied)
    return std::unexpected(LauncherError::BackupErr{copied.error()});
  if (auto moved = platform::rename_item(staging->path() / place_.name, backup); !moved)
    return std::unexpected(LauncherError::FileErr{moved.error()});
  backup_ = backup;
  shared_ = leaving;
  return backup;
}

void Record::finish() {
  if (mark_.empty()) return;
  remove_marked(std::exchange(mark_, {}));
}

void Record::abandon() {
  if (mark_.empty()) return;
  bool unshared = true;
  if (!backup_.empty())
    for (const auto& name : shared_) unshared = unshare(client_folder_, backup_, name) && unshared;
  remove_temporary_files_in(client_folder_, entries_);
  if (unshared) remove_marked(mark_);
  mark_.clear();
}

std::expected<void, LauncherError> repair(const fs::path& client_folder, std::span<const std::string> entries) {
  auto place = place_of(client_folder);
  if (!place) return {};
  const auto beside = platform::folder_items(place->parent);
  if (!beside) return {};
  std::vector<fs::path> ended_installs;
  bool another_run_installs = false;
  for (const auto& [name, type] : *beside) {
    if (type != fs::file_type::directory) continue;
    const auto kind = kind_named(platform::utf8_of(name), place->name);
    if (!kind) continue;
    const fs::path folder = place->parent / name;
    const Owner owner = owner_of(folder);
    if (owner == Owner::Running) another_run_installs = true;
    else if (*kind == Kind::Shared && owner == Owner::Ended) ended_installs.push_back(folder);
    else if (owner == Owner::Ended || is_empty_folder(folder)) remove_marked(folder);  // empty: killed before its marker
  }
  // A running install's shared files and temporary files are its own.
  if (another_run_installs) return {};
  if (!ended_installs.empty()) {
    if (auto unshared = unshare_with_backups(*place, *beside); !unshared) return unshared;
    remove_temporary_files_in(place->folder(), entries);
    for (const auto& mark : ended_installs) remove_marked(mark);
  }
  remove_temporary_files(place->folder(), false);
  return {};
}

void reclaim_unpacked_folders() { tempfs::remove_abandoned_folders(); }

}  // namespace virovudized::install
