/*
 * Queries and changes the file system through Win32 calls, on paths passed through
 * extended_length_path. Item kinds come from attribute bits through type_of, either without
 * following a link (own_file_type, folder_items) or by opening the item with its link followed
 * (file_type, file_identity, canonical_path). Errors become IoError from the last system error,
 * except that the type queries turn a missing item into file_type::not_found. Folder creation
 * works upward recursively, making each missing parent before its child.
 */
#include "platform/file_system.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "handle.hpp"
#include "platform/system_path.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::file_type type_of(DWORD attributes) {
  // The reparse bit is checked first, so any reparse point, a link to a folder included, reads as
  // symlink.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return fs::file_type::symlink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fs::file_type::directory;
  return fs::file_type::regular;
}

// Nothing there, or a part of the path that is no folder: what POSIX calls not found.
bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

std::expected<fs::file_type, IoError> missing_or_error() {
  // The error is read at once, before another call can replace it.
  const DWORD error = GetLastError();
  if (is_missing(error)) return fs::file_type::not_found;
  return std::unexpected(IoError::from_os(static_cast<int>(error)));
}

// The item at `path` opened for its attributes only, a link followed to its target.
Handle open_followed(const fs::path& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open reaches the link's target, and
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
  return Handle(CreateFileW(extended_length_path(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// \\?\C:\... as C:\..., \\?\UNC\server\... as \\server\...
fs::path plain_form(std::wstring text) {
  // Example: \\?\UNC\srv\share\a drops its 8-character prefix and gains \\, giving \\srv\share\a;
  // \\?\C:\a drops 4 characters, giving C:\a.
  if (text.starts_with(LR"(\\?\UNC\)")) return fs::path(LR"(\\)" + text.substr(8));
  if (text.starts_with(LR"(\\?\)")) return fs::path(text.substr(4));
  return fs::path(std::move(text));
}

std::expected<void, IoError> last_error() { return std::unexpected(IoError::last_os_error()); }

// A character that no Windows name holds: below 0x20, or one of <>"|?*. Windows answers a look-up
// of such a name with ERROR_INVALID_NAME; Wine takes some of them for names of its own.
bool holds_refused_character(const fs::path& path) {
  // Only the part after the root is scanned, so the root itself is never checked against the list.
  const fs::path relative = path.relative_path();
  return std::ranges::any_of(relative.native(),
                             [](wchar_t c) { return c < 0x20 || std::wstring_view(L"<>\"|?*").contains(c); });
}

}  // namespace

std::expected<fs::file_type, IoError> own_file_type(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // GetFileAttributesExW reports a link's own attributes without following it.
  if (!GetFileAttributesExW(extended_length_path(path).c_str(), GetFileExInfoStandard, &data)) return missing_or_error();
  return type_of(data.dwFileAttributes);
}

std::expected<fs::file_type, IoError> file_type(const fs::path& path) {
  auto own = own_file_type(path);
  // Errors and every type but symlink pass through unchanged, so only a link costs an open of its
  // target.
  if (!own || *own != fs::file_type::symlink) return own;
  const Handle target = open_followed(path);
  // A dangling link fails here and, through missing_or_error, reads as not_found.
  if (!target.valid()) return missing_or_error();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(target.get(), &information)) return std::unexpected(IoError::last_os_error());
  // The reparse bit is masked, so the answer is the target's folder or file kind and never symlink
  // again.
  return type_of(information.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT});
}

std::expected<fs::file_type, IoError> looked_up_type(const fs::path& path) {
  // Such a name is refused before the system is asked, so the caller gets ERROR_INVALID_NAME
  // whatever the system would do with it.
  if (holds_refused_character(path)) return std::unexpected(IoError::from_os(ERROR_INVALID_NAME));
  return file_type(path);
}

std::expected<FileIdentity, IoError> file_identity(const fs::path& path) {
  const Handle item = open_followed(path);
  if (!item.valid()) return std::unexpected(IoError::last_os_error());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(item.get(), &information)) return std::unexpected(IoError::last_os_error());
  // Volume serial, a 64-bit file index built from its halves (high 1 and low 5 give 0x100000005),
  // and the link count; two paths naming one file share the first two.
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                      information.nNumberOfLinks};
}

std::expected<std::vector<FolderItem>, IoError> folder_items(const fs::path& folder) {
  WIN32_FIND_DATAW found{};
  // FindExInfoBasic leaves out short names; the pattern \* matches every entry of the folder.
  const HANDLE search = FindFirstFileExW((extended_length_path(folder) / L"*").c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::unexpected(IoError::last_os_error());
  std::vector<FolderItem> items;
  do {
    const std::wstring_view name = found.cFileName;
    // The types come from each entry's own attributes, so a link is listed as symlink and not
    // followed.
    if (name != L"." && name != L"..") items.push_back({fs::path(name), type_of(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  // Read before FindClose so that FindNextFileW's status is not lost; ERROR_NO_MORE_FILES is the
  // normal end of the listing.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return std::unexpected(IoError::from_os(static_cast<int>(error)));
  return items;
}

std::expected<void, IoError> create_folder(const fs::path& folder) {
  if (CreateDirectoryW(extended_length_path(folder).c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  // An existing item is accepted only if it is a folder or a link to one; an existing file still
  // fails with ERROR_ALREADY_EXISTS.
  if (error == ERROR_ALREADY_EXISTS && file_type(folder) == fs::file_type::directory) return {};
  return std::unexpected(IoError::from_os(static_cast<int>(error)));
}

std::expected<void, IoError> create_folders(const fs::path& folder) {
  const auto type = file_type(folder);
  if (type == fs::file_type::directory) return {};
  // Something else in the way, as POSIX reports it: no folder.
  if (type && *type != fs::file_type::not_found) return std::unexpected(IoError::from_os(ERROR_DIRECTORY));
  // A failed look-up is not reported on its own: the parents and the folder are still attempted,
  // and their creation reports any error.
  const fs::path parent = folder.parent_path();
  // Recursion stops at a path with no parent or one that is its own parent, as a root is.
  if (!parent.empty() && parent != folder)
    if (auto made = create_folders(parent); !made) return made;
  return create_folder(folder);
}

std::expected<void, IoError> create_hard_link(const fs::path& target, const fs::path& link) {
  // CreateHardLinkW takes the new name first and the existing file second.
  if (!CreateHardLinkW(extended_length_path(link).c_str(), extended_length_path(target).c_str(), nullptr)) return last_error();
  return {};
}

std::expected<void, IoError> rename_item(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails rather than copying.
  if (!MoveFileExW(extended_length_path(from).c_str(), extended_length_path(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return last_error();
  return {};
}

std::expected<fs::path, IoError> canonical_path(const fs::path& path) {
  const Handle item = open_followed(path);
  if (!item.valid()) return std::unexpected(IoError::last_os_error());
  // Starts at MAX_PATH wide characters and grows only when the system asks for more.
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(item.get(), final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the count excludes the terminator and so is less than the buffer; a buffer that
    // is too small gets the size needed instead. Example: a 300-character path first returns 301,
    // the buffer grows to 301, and the second call returns 300.
    if (length > 0 && length < final.size()) {
      final.resize(length);
      return plain_form(std::move(final));
    }
    // Wine names no final path past MAX_PATH (ERROR_MORE_DATA at any size): the full path then,
    // which misses only the links on the way.
    if (length == 0 && GetLastError() == ERROR_MORE_DATA) return plain_form(extended_length_path(path).native());
    if (length == 0) return std::unexpected(IoError::last_os_error());
    final.resize(length);  // the size asked for, terminator included
  }
}

}  // namespace platform
