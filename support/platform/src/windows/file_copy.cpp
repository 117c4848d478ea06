#include "platform/file_copy.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "handle.hpp"
#include "platform/file_system.hpp"
#include "platform/system_path.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<CopyFailure> failed_at(CopyFailure::Side side) {
  return std::unexpected(CopyFailure{side, IoError::last_os_error()});
}

bool write_whole(HANDLE file, const char* bytes, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// The helpers take paths in their extended-length form.

// A plain file, not a folder nor a reparse point (a link), stands at `path`.
bool is_plain_file(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool set_attributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times of 0 are left as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// FileDispositionInfoEx, which these headers name only for a newer _WIN32_WINNT than ours.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The name goes at once, not when every other handle (a virus scanner's) has closed, also that
// of a read-only file: Windows 10 1809 and later on NTFS.
bool delete_at_once(HANDLE item) {
  FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                       FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  return SetFileInformationByHandle(item, kFileDispositionInfoEx, &disposition, sizeof disposition) != 0;
}

// How older systems and other file systems refuse a request they do not know.
bool is_not_offered(DWORD error) { return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED; }

// The name goes once the last handle closes. The read-only attribute is cleared for the deletion
// and set again, so other names of the file (a backup's hard link) keep it.
bool delete_when_closed(HANDLE item) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof basic)) return false;
  const DWORD attributes = basic.FileAttributes;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only && !set_attributes(item, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool deleted = SetFileInformationByHandle(item, FileDispositionInfo, &disposition, sizeof disposition);
  const DWORD error = GetLastError();
  if (read_only) (void)set_attributes(item, attributes);
  SetLastError(error);
  return deleted;
}

// Deletes the name `path` (a file, an empty folder or a link itself), also of a read-only file,
// as POSIX unlinks a file whatever its permissions.
bool delete_name(const fs::path& path) {
  const Handle item(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!item.valid()) return false;
  if (delete_at_once(item.get())) return true;
  return is_not_offered(GetLastError()) && delete_when_closed(item.get());
}

// The read-only attribute a new file takes over: that of the file it replaces, else of its source.
DWORD kept_read_only(DWORD replaced, const fs::path& source) {
  const DWORD attributes = is_plain_file(replaced) ? replaced : GetFileAttributesW(source.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & FILE_ATTRIBUTE_READONLY;
}

// Opens the destination for new content. An existing file is never truncated in place: its name
// is deleted and a fresh file made, so another name of the old content (a backup's hard link)
// keeps it. A linked destination is written through, as the link's owner expects.
Handle open_destination(const fs::path& to, DWORD replaced) {
  DWORD disposition = CREATE_ALWAYS;
  if (is_plain_file(replaced)) {
    if (!delete_name(to)) return Handle();
    disposition = CREATE_NEW;
  }
  return Handle(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::expected<void, CopyFailure> copy_file_content(const fs::path& given_from, const fs::path& given_to,
                                                   std::size_t buffer_size) {
  const fs::path from = extended_length_path(given_from), to = extended_length_path(given_to);
  const Handle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.valid()) return failed_at(CopyFailure::Side::Source);
  const DWORD replaced = GetFileAttributesW(to.c_str());
  const DWORD read_only = kept_read_only(replaced, from);
  Handle destination = open_destination(to, replaced);
  if (!destination.valid()) return failed_at(CopyFailure::Side::Destination);
  std::vector<char> buffer(std::clamp<std::size_t>(buffer_size, 1, 1u << 30));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return failed_at(CopyFailure::Side::Source);
    if (got == 0) break;
    if (!write_whole(destination.get(), buffer.data(), got)) return failed_at(CopyFailure::Side::Destination);
  }
  if (read_only && !set_attributes(destination.get(), FILE_ATTRIBUTE_READONLY))
    return failed_at(CopyFailure::Side::Destination);
  if (!destination.close()) return failed_at(CopyFailure::Side::Destination);
  return {};
}

// A replace refused as access denied while another program holds the file open without sharing
// its deletion is that program's sharing violation, which is the error to report.
IoError replace_refusal(const fs::path& to) {
  if (GetLastError() != ERROR_ACCESS_DENIED) return IoError::last_os_error();
  const Handle probe(CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const bool held = !probe.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
  return IoError::from_os(static_cast<int>(held ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED));
}

std::expected<void, IoError> moved(const fs::path& from, const fs::path& to, DWORD flags) {
  if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return std::unexpected(IoError::last_os_error());
  return {};
}

IoError not_plain_file(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return IoError::custom(IoKind::IsADirectory, "Is a directory");
  return IoError::custom(IoKind::InvalidInput, "not a regular file");
}

// One rename replaces the file, so its name holds the old content or the new one at every moment.
// Windows renames over no read-only file, nor over one that is open: a read-only file's name is
// deleted first (delete_name keeps the attribute for its other names, a backup's hard link).
std::expected<void, IoError> rename_over(const fs::path& given_from, const fs::path& given_to) {
  const fs::path from = extended_length_path(given_from), to = extended_length_path(given_to);
  const DWORD replaced = GetFileAttributesW(to.c_str());
  // Without MOVEFILE_COPY_ALLOWED: across volumes the caller's own copy is the one wanted.
  if (replaced == INVALID_FILE_ATTRIBUTES) return moved(from, to, 0);
  if (!is_plain_file(replaced)) return std::unexpected(not_plain_file(replaced));
  const DWORD source = GetFileAttributesW(from.c_str());
  if (source == INVALID_FILE_ATTRIBUTES) return std::unexpected(IoError::last_os_error());
  const DWORD kept = (source & ~DWORD{FILE_ATTRIBUTE_READONLY}) | (replaced & FILE_ATTRIBUTE_READONLY);
  if (kept != source && !SetFileAttributesW(from.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept))
    return std::unexpected(IoError::last_os_error());
  if ((replaced & FILE_ATTRIBUTE_READONLY) != 0) {
    if (!delete_name(to)) return std::unexpected(IoError::last_os_error());
    return moved(from, to, 0);
  }
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return std::unexpected(replace_refusal(to));
}

std::expected<void, IoError> remove_file(const fs::path& path) {
  if (!delete_name(extended_length_path(path))) return std::unexpected(IoError::last_os_error());
  return {};
}

// Depth first, deleting each name (a link included) without following it. Listed by the system
// itself: the standard library's listing ends early in deep trees.
std::expected<void, IoError> remove_tree(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(extended_length_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(IoError::from_os(static_cast<int>(error)));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto items = folder_items(path);
    if (!items) return std::unexpected(items.error());
    for (const auto& item : *items)
      if (auto removed = remove_tree(path / item.name); !removed) return removed;
  }
  return remove_file(path);
}

}  // namespace platform
