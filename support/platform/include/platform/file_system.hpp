#pragma once
// What stands at a path, the items of a folder, folders made and items renamed: the standard
// library's file-system calls made through the system's own ones. On Windows these take paths in
// their extended-length form, where the library's calls fail or stop early past about 260
// characters. Paths go in and come out plain; only the system sees the long form.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "platform/io_error.hpp"

namespace platform {

// What stands at `path`, links followed; file_type::not_found when nothing does.
std::expected<std::filesystem::file_type, IoError> file_type(const std::filesystem::path& path);
// What stands at `path`, links followed, as file_type says, except that a path leading through a
// file (ENOTDIR), which file_type takes for a missing item, is that error here. Windows tells such a
// path from a missing folder by no error of its own, so there this is file_type. For a path the
// user gave, where every other reason than "not found" (no access, a name the system cannot hold,
// a link loop, a name too long, an I/O error) is worth telling.
std::expected<std::filesystem::file_type, IoError> looked_up_type(const std::filesystem::path& path);
// What stands at `path` itself: a link is file_type::symlink.
std::expected<std::filesystem::file_type, IoError> own_file_type(const std::filesystem::path& path);

// What tells a file from every other, and how many names (hard links) it has.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t index;
  std::uint64_t names;

  bool is_same_file_as(const FileIdentity& other) const { return device == other.device && index == other.index; }
};

// The identity of the file at `path`, links followed.
std::expected<FileIdentity, IoError> file_identity(const std::filesystem::path& path);

struct FolderItem {
  std::filesystem::path name;
  std::filesystem::file_type type;  // the item's own: a link is file_type::symlink
};

// The items of `folder`, without "." and "..".
std::expected<std::vector<FolderItem>, IoError> folder_items(const std::filesystem::path& folder);

// Makes the folder (its missing parents too with `create_folders`); one already there is no error.
std::expected<void, IoError> create_folder(const std::filesystem::path& folder);
std::expected<void, IoError> create_folders(const std::filesystem::path& folder);

// Gives the file at `target` the further name `link` (a hard link).
std::expected<void, IoError> create_hard_link(const std::filesystem::path& target, const std::filesystem::path& link);

std::expected<void, IoError> rename_item(const std::filesystem::path& from, const std::filesystem::path& to);

// The absolute path with every link resolved.
std::expected<std::filesystem::path, IoError> canonical_path(const std::filesystem::path& path);

}  // namespace platform
