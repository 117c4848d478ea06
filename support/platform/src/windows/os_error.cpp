#include <windows.h>

#include <cerrno>
#include <fmt/format.h>

#include "platform/io_error.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

IoKind kind_of_system_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IoKind::NotFound;
    case ERROR_ACCESS_DENIED: return IoKind::PermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return IoKind::AlreadyExists;
    case ERROR_OPERATION_ABORTED: return IoKind::Interrupted;
    case ERROR_INVALID_PARAMETER: return IoKind::InvalidInput;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return IoKind::BrokenPipe;
    case ERROR_DIRECTORY: return IoKind::NotADirectory;
    case ERROR_DIR_NOT_EMPTY: return IoKind::DirectoryNotEmpty;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return IoKind::StorageFull;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SUPPORTED: return IoKind::Unsupported;
    default: return IoKind::Uncategorized;
  }
}

// The system's own text for the code, without the line break FormatMessageW ends it with.
std::string system_text(DWORD code) {
  wchar_t buffer[2048];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0)
    return fmt::format("OS Error {} (FormatMessageW() returned error {})", code, GetLastError());
  std::u16string text(buffer, buffer + length);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return utf8_of_utf16(text);
}

// The system error code of the C runtime's errno values that the standard library reports.
DWORD system_error_of_errno(int code) {
  switch (code) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTDIR: return ERROR_DIRECTORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    default: return 0;
  }
}

}  // namespace

IoError IoError::from_os(int os_code) {
  const auto code = static_cast<DWORD>(os_code);
  return IoError(kind_of_system_error(code), os_code, system_text(code));
}

IoError IoError::last_os_error() { return from_os(static_cast<int>(GetLastError())); }

IoError IoError::from_error_code(const std::error_code& code) {
  if (code.category() == std::system_category()) return from_os(code.value());
  if (const DWORD system = system_error_of_errno(code.value()); system != 0) return from_os(static_cast<int>(system));
  return custom(IoKind::Uncategorized, code.message());
}

}  // namespace platform
