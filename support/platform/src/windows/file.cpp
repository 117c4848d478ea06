#include "platform/file.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "handle.hpp"
#include "platform/file_copy.hpp"
#include "platform/system_path.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

std::expected<void, IoError> write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return std::unexpected(IoError::last_os_error());
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<void, IoError> write_and_flush(HANDLE file, std::string_view content) {
  auto written = write_whole(file, content);
  if (written && !FlushFileBuffers(file)) return std::unexpected(IoError::last_os_error());
  return written;
}

// For a file in a folder that takes no new files: not crash-safe, but the only write there is.
// Fails without touching the content when the file cannot be opened for writing.
std::expected<void, IoError> rewrite_in_place(const std::filesystem::path& file, std::string_view content) {
  Handle handle(CreateFileW(extended_length_path(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::unexpected(IoError::last_os_error());
  if (auto written = write_and_flush(handle.get(), content); !written) return written;
  if (!handle.close()) return std::unexpected(IoError::last_os_error());
  return {};
}

// A new, empty file beside `target` under a temporary_sibling name.
std::expected<std::pair<Handle, std::filesystem::path>, IoError> create_temporary_beside(
    const std::filesystem::path& target) {
  for (;;) {
    std::filesystem::path candidate = temporary_sibling(target);
    Handle file(CreateFileW(extended_length_path(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return std::pair{std::move(file), std::move(candidate)};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return std::unexpected(IoError::from_os(static_cast<int>(error)));
  }
}

bool is_read_only_file(const std::filesystem::path& file) {
  const DWORD attributes = GetFileAttributesW(extended_length_path(file).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Windows renames over no read-only file: such a target is replaced as the copy facility replaces
// a read-only client file, its name deleted first and its attribute kept by the new content.
std::expected<void, IoError> move_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (is_read_only_file(target)) return rename_over(temporary, target);
  if (!MoveFileExW(extended_length_path(temporary).c_str(), extended_length_path(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(IoError::last_os_error());
  return {};
}

}  // namespace

// The C runtime reports through errno; the system's code is what IoError::last_os_error reads.
std::FILE* open_for_writing(const std::filesystem::path& path) {
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_wfopen(extended_length_path(path).c_str(), L"wbN");
  if (!file && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
  return file;
}

std::expected<std::optional<std::string>, IoError> read_file_up_to(const std::filesystem::path& path,
                                                                   std::size_t limit) {
  const Handle file(CreateFileW(extended_length_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(IoError::last_os_error());
  // A console, a device or a pipe could block a read or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK)
    return std::unexpected(IoError::custom(IoKind::InvalidInput, "not a regular file"));
  std::string content;
  char buffer[8192];
  while (content.size() <= limit) {
    const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - content.size()));
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, wanted, &got, nullptr)) return std::unexpected(IoError::last_os_error());
    if (got == 0) return content;
    content.append(buffer, got);
  }
  return std::nullopt;
}

// The owner-only access of POSIX needs nothing here: a new file takes the ACL its folder passes
// on, which in the user's profile admits the user (and the system and administrators) alone.
std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content, FileAccess) {
  const std::filesystem::path file = link_target(target);
  auto temporary = create_temporary_beside(file);
  if (!temporary) {
    if (rewrite_in_place(file, content)) return {};
    return std::unexpected(temporary.error());
  }
  auto& [handle, temporary_path] = *temporary;
  auto written = write_and_flush(handle.get(), content);
  if (written && !handle.close()) written = std::unexpected(IoError::last_os_error());
  if (written) written = move_over(temporary_path, file);
  if (!written) {
    (void)handle.close();
    (void)remove_file(temporary_path);  // read-only already when the rename over a read-only target failed
  }
  return written;
}

}  // namespace platform
