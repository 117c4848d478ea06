/*
 * Turns Windows system error codes into IoError values: each known code maps to a standard errc
 * condition, and from that to an IoKind, and the message is the system's own text converted to
 * UTF-8. Standard library error codes of the system category are read as system codes. Others are
 * taken as errno values and first translated to a system code, so both paths end in from_os.
 */
#include <windows.h>

#include <cerrno>
#include <fmt/format.h>
#include <optional>

#include "os_error_kind.hpp"
#include "platform/io_error.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

// The standard condition of a system error code, as the POSIX errno value of the same failure
// would give it; an absent one for codes of no such condition.
std::optional<std::errc> condition_of_system_error(DWORD code) {
  // Several codes share one condition: a missing drive or network share reads as
  // no_such_file_or_directory, as a missing file does.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE: return std::errc::permission_denied;
    case ERROR_PRIVILEGE_NOT_HELD: return std::errc::operation_not_permitted;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return std::errc::file_exists;
    case ERROR_OPERATION_ABORTED: return std::errc::interrupted;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK: return std::errc::invalid_argument;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return std::errc::broken_pipe;
    case ERROR_DIRECTORY: return std::errc::not_a_directory;
    case ERROR_DIR_NOT_EMPTY: return std::errc::directory_not_empty;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return std::errc::device_or_resource_busy;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::errc::no_space_on_device;
    case ERROR_CALL_NOT_IMPLEMENTED: return std::errc::function_not_supported;
    case ERROR_NOT_SUPPORTED: return std::errc::operation_not_supported;
    case ERROR_NOT_SAME_DEVICE: return std::errc::cross_device_link;
    case ERROR_FILENAME_EXCED_RANGE: return std::errc::filename_too_long;
    case ERROR_TOO_MANY_OPEN_FILES: return std::errc::too_many_files_open;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return std::errc::not_enough_memory;
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT: return std::errc::timed_out;
    // Codes not listed here become IoKind::Uncategorized in kind_of_system_error.
    default: return std::nullopt;
  }
}

IoKind kind_of_system_error(DWORD code) {
  const auto condition = condition_of_system_error(code);
  return condition ? kind_of_condition(*condition) : IoKind::Uncategorized;
}

// The system's own text for the code, without the line break FormatMessageW ends it with.
std::string system_text(DWORD code) {
  // A message that does not fit makes FormatMessageW return 0, which leads to the fallback text.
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
    case EBUSY: return ERROR_BUSY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    // 0 is ERROR_SUCCESS, never a failure, so it serves as "no mapping" for from_error_code.
    default: return 0;
  }
}

}  // namespace

IoError IoError::from_os(int os_code) {
  const auto code = static_cast<DWORD>(os_code);
  // The raw code is kept beside the kind and text, so the exact Windows code stays available.
  return IoError(kind_of_system_error(code), os_code, system_text(code));
}

// This must run before any other system call that could overwrite the thread's last error.
IoError IoError::last_os_error() { return from_os(static_cast<int>(GetLastError())); }

IoError IoError::from_error_code(const std::error_code& code) {
  // On Windows, system_category values are Win32 codes and go straight to from_os; other
  // categories are tried as errno values.
  if (code.category() == std::system_category()) return from_os(code.value());
  if (const DWORD system = system_error_of_errno(code.value()); system != 0) return from_os(static_cast<int>(system));
  // An errno with no mapping keeps only its category's message, with no OS code.
  return custom(IoKind::Uncategorized, code.message());
}

}  // namespace platform
