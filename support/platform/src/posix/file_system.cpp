/*
 * Queries and changes the file system through std::filesystem and POSIX calls, reporting failures
 * as IoError. Type queries give file_type::not_found for a missing item rather than an error, so
 * callers test existence through the result. Listings take each item's type from readdir where the
 * file system gives it, else from fstatat without following links; items gone in between are left
 * out.
 */
#include "platform/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::expected<fs::file_type, IoError> type_of(const fs::file_status& status, const std::error_code& code) {
  // Checked before the code: std::filesystem reports a missing path as not_found with the code set
  // too, and only not_found counts here.
  if (status.type() == fs::file_type::not_found) return fs::file_type::not_found;
  if (code) return std::unexpected(IoError::from_error_code(code));
  return status.type();
}

// A mode matching none of the tests gives unknown.
fs::file_type type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISCHR(mode)) return fs::file_type::character;
  return fs::file_type::unknown;
}

// The item's own type from the listing itself; looked up only where the file system leaves it out.
std::expected<fs::file_type, IoError> listed_type(DIR* folder, const dirent& item) {
  // DT_UNKNOWN, or any other value, falls through to the lookup.
  switch (item.d_type) {
    case DT_REG: return fs::file_type::regular;
    case DT_DIR: return fs::file_type::directory;
    case DT_LNK: return fs::file_type::symlink;
    case DT_FIFO: return fs::file_type::fifo;
    case DT_SOCK: return fs::file_type::socket;
    case DT_BLK: return fs::file_type::block;
    case DT_CHR: return fs::file_type::character;
    default: break;
  }
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW gives a link's own type, as DT_LNK does in the listing.
  if (::fstatat(::dirfd(folder), item.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return fs::file_type::not_found;  // gone since it was listed
    return std::unexpected(IoError::last_os_error());
  }
  return type_of_mode(status.st_mode);
}

std::expected<void, IoError> done(const std::error_code& code) {
  if (code) return std::unexpected(IoError::from_error_code(code));
  return {};
}

}  // namespace

std::expected<fs::file_type, IoError> file_type(const fs::path& path) {
  std::error_code code;
  const auto status = fs::status(path, code);
  return type_of(status, code);
}

// Follows links with stat directly; only ENOENT counts as not found.
std::expected<fs::file_type, IoError> looked_up_type(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return type_of_mode(status.st_mode);
  if (errno == ENOENT) return fs::file_type::not_found;
  return std::unexpected(IoError::last_os_error());
}

// A link is reported as symlink, not as what it points to.
std::expected<fs::file_type, IoError> own_file_type(const fs::path& path) {
  std::error_code code;
  const auto status = fs::symlink_status(path, code);
  return type_of(status, code);
}

// Follows links; device and inode identify the file, and the link count tells how many names it
// has.
std::expected<FileIdentity, IoError> file_identity(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::unexpected(IoError::last_os_error());
  return FileIdentity{status.st_dev, status.st_ino, status.st_nlink};
}

std::expected<std::vector<FolderItem>, IoError> folder_items(const fs::path& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return std::unexpected(IoError::last_os_error());
  std::vector<FolderItem> items;
  for (;;) {
    // A null readdir means both the end and a failure; only errno, cleared before each call, tells
    // them apart.
    errno = 0;
    const dirent* item = ::readdir(listing.get());
    if (!item) break;
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    auto type = listed_type(listing.get(), *item);
    if (!type) return std::unexpected(type.error());
    if (*type != fs::file_type::not_found) items.push_back({fs::path(name), *type});
  }
  if (errno != 0) return std::unexpected(IoError::last_os_error());
  return items;
}

// An existing folder is no error: create_directory then only returns false.
std::expected<void, IoError> create_folder(const fs::path& folder) {
  std::error_code code;
  fs::create_directory(folder, code);
  return done(code);
}

std::expected<void, IoError> create_folders(const fs::path& folder) {
  std::error_code code;
  fs::create_directories(folder, code);
  return done(code);
}

// Fails when the link name already exists.
std::expected<void, IoError> create_hard_link(const fs::path& target, const fs::path& link) {
  if (::link(target.c_str(), link.c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, IoError> rename_item(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::rename(from, to, code);
  return done(code);
}

// The path must exist; links, "." and ".." are resolved.
std::expected<fs::path, IoError> canonical_path(const fs::path& path) {
  std::error_code code;
  fs::path canonical = fs::canonical(path, code);
  if (code) return std::unexpected(IoError::from_error_code(code));
  return canonical;
}

}  // namespace platform
