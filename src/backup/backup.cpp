/*
 * Carries out the three client install copies and works out which client files each one takes
 * away. full_copy builds the new client in a New work folder beside the client folder and places
 * the source's top-level items there. It then runs the caller's hook and swaps the result in by
 * renames through an Old work folder. major_copy deletes every client entry the folder holds
 * before copying the source's, while minor_copy copies over them with overwriting. Both go through
 * copy_client_items, and files_leaving reports, per install kind, the files these copies remove or
 * replace.
 */
#include "backup/backup.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "log/log.hpp"
#include "platform/file_system.hpp"
#include "platform/text.hpp"
#include "install/record.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;

// The buffer size given to the major and minor copies; full_copy's top-level placement uses
// default CopyOptions instead.
constexpr std::size_t client_copy_buffer_size = 64000;

// Whether anything has the name `path`: a link counts, whatever it leads to.
bool name_is_taken(const fs::path& path) { return platform::own_file_type(path) != fs::file_type::not_found; }

// A type that cannot be read (an empty optional) counts as not_found, so callers treat that name
// as absent and skip it.
fs::file_type type_at(const fs::path& path) { return platform::file_type(path).value_or(fs::file_type::not_found); }

// Turns a platform I/O failure into FileErr and passes success through, so callers can return the
// converted result directly.
std::expected<void, LauncherError> as_file_error(std::expected<void, platform::IoError> result) {
  if (!result) return std::unexpected(LauncherError::FileErr{result.error()});
  return {};
}

// Major copy passes false, since it has removed the entries beforehand; minor copy passes true so
// the source's files replace the installed ones.
fscopy::CopyOptions client_copy_options(bool overwrite) {
  fscopy::CopyOptions options;
  options.overwrite = overwrite;
  options.buffer_size = client_copy_buffer_size;
  return options;
}

// Logged under the update target; `mode` is "full", "major" or "minor" as the three copies pass
// it.
void log_copy(std::string_view mode, const fs::path& source, const fs::path& client_folder) {
  LOG_INFO("virovudized::update", "Performing {} copy of client from {} to {}", mode, codec::quoted_path(source),
           codec::quoted_path(client_folder));
}

// Same shape as as_file_error, but an fscopy failure is reported as BackupErr.
std::expected<void, LauncherError> as_backup_error(std::expected<void, fscopy::Error> result) {
  if (!result) return std::unexpected(LauncherError::BackupErr{result.error()});
  return {};
}

// Places each top-level folder of `source`, then each top-level file, into `client_folder` with
// default options, and stops at the first failure without undoing what was already placed.
std::expected<void, LauncherError> place_top_level_items(const fs::path& source, const fs::path& client_folder,
                                                         runtime::Runtime& workers) {
  auto content = fscopy::folder_content(source, 1, false);
  if (!content) return std::unexpected(LauncherError::BackupErr{content.error()});
  const fscopy::CopyOptions options;
  for (const auto& folder : content->folders)
    if (auto placed = fscopy::place_folder(source / folder, client_folder, options, workers); !placed) return as_backup_error(placed);
  for (const auto& file : content->files)
    if (auto placed = fscopy::place_file(source / file.path, client_folder / file.path, options); !placed) return as_backup_error(placed);
  return {};
}

// Renames `fresh` to the client folder; an existing client folder is renamed away first and
// removed once `fresh` has taken its place (its files are in the backup by then).
std::expected<void, LauncherError> replace_folder(const install::Place& place, const fs::path& fresh) {
  std::optional<tempfs::Folder> replaced;
  // Only when something, a link included, already holds the client folder's name; it is renamed
  // into an Old work folder under the same name so that the name is free for `fresh`.
  if (name_is_taken(place.folder())) {
    auto old = install::make_work_folder(place, install::Work::Old);
    if (!old) return std::unexpected(old.error());
    if (auto moved = platform::rename_item(place.folder(), old->path() / place.name); !moved) return as_file_error(moved);
    // Keeping the work folder in `replaced` holds it until the function returns, after the new
    // folder has taken the name.
    replaced = std::move(*old);
  }
  auto moved = platform::rename_item(fresh, place.folder());
  // The restoring rename's own failure is ignored: the error returned is always that of moving
  // `fresh` into place.
  if (!moved && replaced)  // the old client folder goes back where it was
    (void)platform::rename_item(replaced->path() / place.name, place.folder());
  return as_file_error(moved);
}


// The regular files of the client entries in `folder`, relative to it.
std::set<std::string> regular_files_of_entries(const fs::path& folder) {
  std::set<std::string> files;
  // Every client entry is scanned, so the set holds only files under those names, for example
  // "mods/a.jar" but not a file outside the listed entries.
  for (const auto& entry : client_entries())
    for (auto& file : fscopy::regular_files(folder, folder / entry)) files.insert(std::move(file));
  return files;
}

}  // namespace

// For None nothing leaves. For Full every regular file of the client folder leaves. For Major the
// files under the client entries leave. For Minor only installed files that the source also brings
// leave: client mods/a.jar and mods/b.jar with source mods/a.jar and mods/c.jar gives
// {mods/a.jar}.
std::set<std::string> files_leaving(ClientInstall how, const fs::path& source, const fs::path& client_folder) {
  std::set<std::string> files;
  switch (how) {
    case ClientInstall::None: break;
    case ClientInstall::Full: {
      auto all = fscopy::regular_files(client_folder, client_folder);
      files.insert(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
      break;
    }
    case ClientInstall::Major: files = regular_files_of_entries(client_folder); break;
    case ClientInstall::Minor: {
      // The files the source brings that replace a file of the client folder.
      const std::set<std::string> installed = regular_files_of_entries(client_folder);
      for (const auto& entry : client_entries())
        for (auto& file : fscopy::regular_files(source, source / entry))
          if (installed.contains(file)) files.insert(std::move(file));
      break;
    }
  }
  return files;
}

// The same list drives removal, copying and files_leaving, so a name added here changes all three.
std::vector<std::string> client_entries() {
  return {"asm", "assets", "config", "libraries", "scripts", "servers.dat", "mods", "versions", "start.sh", "start.bat"};
}

std::expected<void, fscopy::Error> copy_client_items(const fs::path& source, const fs::path& destination,
                                                     std::span<const std::string> names,
                                                     const fscopy::CopyOptions& options, runtime::Runtime& workers) {
  // Presence is settled for all names before anything is placed; then each present name's type
  // decides how it is placed.
  std::vector<std::string> present;
  for (const auto& name : names)
    if (type_at(source / name) != fs::file_type::not_found) present.push_back(name);
  for (const auto& name : present) {
    const fs::path item = source / name;
    // A folder is placed under `destination` as a whole. Any other item is placed as a file only
    // when its name is valid UTF-8, and a name that is not is skipped without an error.
    if (type_at(item) == fs::file_type::directory) {
      if (auto placed = fscopy::place_folder(item, destination, options, workers); !placed) return placed;
    } else if (codec::is_utf8(name)) {
      if (auto placed = fscopy::place_file(item, destination / name, options); !placed) return placed;
    }
  }
  return {};
}

std::expected<void, LauncherError> full_copy(const fs::path& source, const fs::path& client_folder,
                                             const BeforeCommit& before_commit, runtime::Runtime& workers) {
  // The steps run in order: make the parent, make the New work folder, create `fresh` in it, place
  // the items, run before_commit, then swap. Any failure before the swap returns early, leaving
  // the client folder as it was.
  log_copy("full", source, client_folder);
  auto place = install::place_of(client_folder);
  if (!place) return std::unexpected(place.error());
  if (auto made = platform::create_folders(place->parent); !made) return as_file_error(made);
  auto staging = install::make_work_folder(*place, install::Work::New);
  if (!staging) return std::unexpected(staging.error());
  const fs::path fresh = staging->path() / place->name;
  // `fresh` has the client folder's own name, so the final rename needs only its parent changed.
  if (auto made = platform::create_folder(fresh); !made) return as_file_error(made);
  if (auto placed = place_top_level_items(source, fresh, workers); !placed) return placed;
  if (auto completed = before_commit(fresh); !completed) return completed;
  return replace_folder(*place, fresh);
}

std::expected<void, LauncherError> major_copy(const fs::path& source, const fs::path& client_folder,
                                              runtime::Runtime& workers) {
  log_copy("major", source, client_folder);
  // Every present client entry is removed in one call before any copying, so a failure while
  // copying leaves those entries removed.
  std::vector<fs::path> present;
  for (const auto& entry : client_entries())
    if (type_at(client_folder / entry) != fs::file_type::not_found) present.push_back(client_folder / entry);
  if (auto removed = fscopy::remove_items(present); !removed) return as_backup_error(removed);
  return as_backup_error(copy_client_items(source, client_folder, client_entries(), client_copy_options(false), workers));
}

std::expected<void, LauncherError> minor_copy(const fs::path& source, const fs::path& client_folder,
                                              runtime::Runtime& workers) {
  log_copy("minor", source, client_folder);
  // Nothing is removed first: files the folder holds that the source lacks stay, and those the
  // source brings overwrite theirs.
  return as_backup_error(copy_client_items(source, client_folder, client_entries(), client_copy_options(true), workers));
}

}  // namespace virovudized
