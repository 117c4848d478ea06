#include "fscopy/fscopy.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "in_parallel.hpp"
#include "platform/file.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_system.hpp"
#include "platform/text.hpp"

namespace fscopy {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

bool is_text(const fs::path& path) { return codec::is_utf8(platform::utf8_of(path)); }

// What stands at `path`, links followed; what cannot be looked at counts as nothing.
fs::file_type type_at(const fs::path& path) { return platform::file_type(path).value_or(fs::file_type::not_found); }
// A link that leads nowhere counts as nothing.
bool is_taken_through_links(const fs::path& path) { return type_at(path) != fs::file_type::not_found; }

// "Path "{}" <tail>" naming the path, or `without_name` when the path is not valid text.
Error path_error(ErrorKind kind, const fs::path& path, std::string_view tail, std::string without_name) {
  if (!is_text(path)) return {kind, std::move(without_name)};
  return {kind, "Path \"" + platform::utf8_of(path) + "\" " + std::string(tail)};
}

// The last component, ignoring a trailing separator; empty for a root, "." or "..".
fs::path last_name(const fs::path& path) {
  fs::path name = path.has_filename() ? path.filename() : path.parent_path().filename();
  if (name == "." || name == "..") return {};
  return name;
}

std::expected<fs::path, Error> checked_source_folder_name(const fs::path& from) {
  const fs::file_type type = type_at(from);
  if (type == fs::file_type::not_found)
    return std::unexpected(path_error(ErrorKind::NotFound, from, "does not exist or you don't have access!",
                                      "Path does not exist Or you don't have access!"));
  if (type != fs::file_type::directory)
    return std::unexpected(path_error(ErrorKind::InvalidFolder, from, "is not a directory!", "Path is not a directory!"));
  fs::path name = last_name(from);
  if (name.empty()) return std::unexpected(Error{ErrorKind::InvalidFolder, "Invalid folder from"});
  return name;
}

std::expected<void, Error> create_missing_folder(const fs::path& folder) {
  auto created = platform::create_folder(folder);
  if (!created) return std::unexpected(Error::from_io(created.error()));
  return {};
}

// The real folders the walk is inside, outermost first: a linked folder that leads to one of them
// (or to a folder holding them) would never end.
using FolderChain = std::vector<fs::path>;

bool leads_into_chain(const fs::path& link_target, const FolderChain& chain) {
  for (const auto& folder : chain) {
    auto [target_end, folder_end] = std::mismatch(link_target.begin(), link_target.end(), folder.begin(), folder.end());
    if (target_end == link_target.end()) return true;
  }
  return false;
}

Error loop_error() {
  return Error{ErrorKind::Other,
               IoError::from_error_code(std::make_error_code(std::errc::too_many_symbolic_link_levels)).message()};
}

// A folder to list and enter; a linked one only when linked folders are entered.
bool is_listed_folder(const fs::path& root, const fs::path& item, fs::file_type own_type, bool enter_linked_folders) {
  if (own_type == fs::file_type::symlink) return enter_linked_folders && type_at(root / item) == fs::file_type::directory;
  return own_type == fs::file_type::directory;
}

std::expected<void, Error> list_into(const fs::path& root, const fs::path& relative, std::uint64_t levels_left,
                                     bool enter_linked_folders, bool behind_link, FolderContent& content,
                                     FolderChain& chain) {
  auto items = platform::folder_items(root / relative);
  if (!items) return std::unexpected(Error::from_io(items.error()));
  std::vector<fs::path> subfolders;
  for (const auto& [name, type] : *items) {
    // The folders above are text already: the path is text when its last name is.
    if (!is_text(name)) return std::unexpected(Error{ErrorKind::InvalidPath, "Invalid path"});
    fs::path item = relative / name;
    if (is_listed_folder(root, item, type, enter_linked_folders)) {
      subfolders.push_back(item);
      content.folders.push_back(std::move(item));
    } else {
      content.files.push_back({std::move(item), type, behind_link});
    }
  }
  if (levels_left == 1) return {};
  for (const auto& folder : subfolders) {
    fs::path real = chain.back() / folder.filename();
    const bool linked = platform::own_file_type(root / folder) == fs::file_type::symlink;
    if (linked) {
      auto resolved = platform::canonical_path(root / folder);
      if (!resolved) return std::unexpected(Error::from_io(resolved.error()));
      real = std::move(*resolved);
      if (leads_into_chain(real, chain)) return std::unexpected(loop_error());
    }
    chain.push_back(std::move(real));
    if (auto listed = list_into(root, folder, levels_left == 0 ? 0 : levels_left - 1, enter_linked_folders,
                                behind_link || linked, content, chain);
        !listed)
      return listed;
    chain.pop_back();
  }
  return {};
}

// Whether a further name of the listed file at `path` would share its data with nothing but this
// name: a file reached through a linked folder lies outside the tree, and one with another name
// already has a place the tree does not know. The type comes from the listing; only the count of
// names needs a look at the file.
bool may_get_second_name(const fs::path& path, const ListedFile& file) {
  if (file.type != fs::file_type::regular || file.behind_linked_folder) return false;
  const auto identity = platform::file_identity(path);
  return identity && identity->names == 1;
}

// Gives the file `from` the further name `to`; false where the file system has no such names.
bool second_name(const fs::path& from, const fs::path& to) { return platform::create_hard_link(from, to).has_value(); }

std::expected<void, Error> copy_tree(const fs::path& from, const fs::path& target, const CopyOptions& options,
                                     runtime::Runtime& workers, const std::set<std::string>& shared) {
  auto content = folder_content(from, 0, options.enter_linked_folders);
  if (!content) return std::unexpected(content.error());
  if (auto created = create_missing_folder(target); !created) return created;
  for (const auto& folder : content->folders)
    if (auto created = create_missing_folder(target / folder); !created) return created;
  return for_each_index(workers, content->files.size(), [&](std::size_t index) -> std::expected<void, Error> {
    const ListedFile& file = content->files[index];
    if (shared.contains(platform::utf8_of(file.path)) && may_get_second_name(from / file.path, file) &&
        second_name(from / file.path, target / file.path))
      return {};
    return copy_file(from / file.path, target / file.path, options);
  });
}

// The checks of a file copy.
std::expected<void, Error> check_file_transfer(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  const fs::file_type type = type_at(from);
  if (type == fs::file_type::not_found)
    return std::unexpected(path_error(ErrorKind::NotFound, from, "does not exist or you don't have access!",
                                      "Path does not exist or you don't have access!"));
  if (type != fs::file_type::regular)
    return std::unexpected(path_error(ErrorKind::InvalidFile, from, "is not a file!", "Path is not a file!"));
  if (!options.overwrite && is_taken_through_links(to))
    return std::unexpected(Error{ErrorKind::AlreadyExists, "Path \"" + codec::plain_path(to) + "\" is exist"});
  return {};
}

bool lies_in_any(const fs::path& item, const std::set<fs::path>& folders) {
  for (fs::path folder = item.parent_path(); !folder.empty(); folder = folder.parent_path())
    if (folders.contains(folder)) return true;
  return false;
}

// The failure of an operation on `path`, named as the checks name theirs, with the system's text.
Error failure_at(const fs::path& path, std::string_view doing, const IoError& error) {
  const std::string tail = "cannot be " + std::string(doing) + ": " + error.message();
  return path_error(Error::from_io(error).kind, path, tail, "Path " + tail);
}

std::expected<void, Error> copy_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  auto copied = platform::copy_file_content(from, to, buffer_size);
  if (copied) return {};
  if (copied.error().side == platform::CopyFailure::Side::Source)
    return std::unexpected(failure_at(from, "read", copied.error().error));
  return std::unexpected(failure_at(to, "written", copied.error().error));
}

bool rename_folder(const fs::path& from, const fs::path& to) {
  return !is_taken_through_links(to) && platform::rename_item(from, to);
}

// Copies `from` to a temporary name beside `to`, then renames it over `to`, so that `to` holds its
// old content or the new one in full at every moment.
std::expected<void, Error> copy_into_place(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  const fs::path temporary = platform::temporary_sibling(to);
  auto copied = copy_content(from, temporary, buffer_size);
  if (copied)
    if (auto renamed = platform::rename_over(temporary, to); !renamed)
      copied = std::unexpected(failure_at(to, "replaced", renamed.error()));
  if (!copied) (void)platform::remove_file(temporary);
  return copied;
}

// Renames `from` over `to`, or over what `to` links to; copies it there where no rename can.
std::expected<void, Error> move_into_place(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  if (platform::rename_over(from, to)) return {};  // refused for a link, which is looked up only then
  const fs::path destination = platform::link_target(to);
  if (destination != to && platform::rename_over(from, destination)) return {};
  return copy_into_place(from, destination, options.buffer_size);
}

// A listed regular file needs no look at its source.
std::expected<void, Error> place_listed_file(const fs::path& from, fs::file_type type, const fs::path& to,
                                             const CopyOptions& options) {
  if (type != fs::file_type::regular || (!options.overwrite && is_taken_through_links(to))) return place_file(from, to, options);
  return move_into_place(from, to, options);
}

}  // namespace

std::expected<FolderContent, Error> folder_content(const fs::path& folder, std::uint64_t depth, bool enter_linked_folders) {
  if (!is_text(folder)) return std::unexpected(Error{ErrorKind::InvalidPath, "Invalid path"});
  FolderContent content;
  const fs::file_type type = type_at(folder);
  if (type != fs::file_type::not_found && type != fs::file_type::directory) return content;
  auto real = platform::canonical_path(folder);
  if (!real) return std::unexpected(Error::from_io(real.error()));
  FolderChain chain{std::move(*real)};
  if (auto listed = list_into(folder, {}, depth, enter_linked_folders, false, content, chain); !listed)
    return std::unexpected(listed.error());
  return content;
}

std::vector<std::string> regular_files(const fs::path& root, const fs::path& item) {
  const fs::path relative = item.lexically_relative(root);
  if (platform::own_file_type(item) == fs::file_type::regular) return {platform::utf8_of(relative)};
  std::vector<std::string> files;
  auto content = folder_content(item, 0, false);
  if (!content) return files;
  for (const auto& file : content->files)
    if (file.type == fs::file_type::regular) files.push_back(platform::utf8_of(relative / file.path));
  return files;
}

std::expected<void, Error> copy_folder(const fs::path& from, const fs::path& to, const CopyOptions& options,
                                       runtime::Runtime& workers, const std::set<std::string>& shared) {
  auto name = checked_source_folder_name(from);
  if (!name) return std::unexpected(name.error());
  return copy_tree(from, to / *name, options, workers, shared);
}

std::expected<void, Error> copy_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  if (auto checked = check_file_transfer(from, to, options); !checked) return checked;
  const fs::path destination = platform::link_target(to);
  if (platform::own_file_type(destination) == fs::file_type::regular)
    return copy_into_place(from, destination, options.buffer_size);
  return copy_content(from, to, options.buffer_size);
}

std::expected<void, Error> place_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  if (auto checked = check_file_transfer(from, to, options); !checked) return checked;
  return move_into_place(from, to, options);
}

std::expected<void, Error> place_folder(const fs::path& from, const fs::path& to, const CopyOptions& options,
                                        runtime::Runtime& workers) {
  auto name = checked_source_folder_name(from);
  if (!name) return std::unexpected(name.error());
  const fs::path target = to / *name;
  if (rename_folder(from, target)) return {};
  auto content = folder_content(from, 0, false);
  if (!content) return std::unexpected(content.error());
  if (auto created = create_missing_folder(target); !created) return created;
  std::set<fs::path> moved_whole;
  for (const auto& folder : content->folders) {
    if (lies_in_any(folder, moved_whole)) continue;
    if (rename_folder(from / folder, target / folder)) {
      moved_whole.insert(folder);
      continue;
    }
    if (auto created = create_missing_folder(target / folder); !created) return created;
  }
  return for_each_index(workers, content->files.size(), [&](std::size_t index) -> std::expected<void, Error> {
    const ListedFile& file = content->files[index];
    if (lies_in_any(file.path, moved_whole)) return {};
    return place_listed_file(from / file.path, file.type, target / file.path, options);
  });
}

std::expected<void, Error> remove_items(std::span<const fs::path> items) {
  for (const auto& item : items) {
    const auto type = platform::own_file_type(item);
    if (!type) return std::unexpected(Error::from_io(type.error()));
    if (*type == fs::file_type::not_found) continue;  // vanished meanwhile
    auto removed = *type == fs::file_type::directory ? platform::remove_tree(item) : platform::remove_file(item);
    if (!removed) return std::unexpected(failure_at(item, "removed", removed.error()));
  }
  return {};
}

}  // namespace fscopy
