#pragma once
// Expected texts of operating-system errors. The POSIX build compares with the C library's fixed
// texts. On Windows the text is the system's own (and Wine words it otherwise than Windows does),
// so there the expectation takes the text from the I/O error itself, and the test checks what is
// built around it; the codes are Win32 ones.

#include <cerrno>
#include <string>

#include "platform/io_error.hpp"

namespace testsupport {

struct OsCodes {
  int not_found, path_not_found, access_denied, is_a_folder, not_a_folder, already_exists, interrupted, storage_full,
      device_error;
};

#ifdef _WIN32
inline constexpr bool windows = true;
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED (also for a folder opened as a
// file), ERROR_DIRECTORY (a file taken as a folder), ERROR_FILE_EXISTS, ERROR_OPERATION_ABORTED
// (what the platform reads as interrupted), ERROR_DISK_FULL,
// ERROR_IO_DEVICE.
inline constexpr OsCodes os_codes{2, 3, 5, 5, 267, 80, 995, 112, 1117};
inline std::string os_error_text(int code, const std::string&) { return platform::IoError::from_os(code).message(); }
#else
inline constexpr bool windows = false;
inline constexpr OsCodes os_codes{ENOENT, ENOENT, EACCES, EISDIR, ENOTDIR, EEXIST, EINTR, ENOSPC, EIO};
inline std::string os_error_text(int, const std::string& posix_text) { return posix_text; }
#endif

}  // namespace testsupport
