#include "platform/file.hpp"

#include <windows.h>

#include <cerrno>

namespace platform {

// The C runtime reports through errno; the system's code is what IoError::last_os_error reads.
std::FILE* open_for_writing(const std::filesystem::path& path) {
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_wfopen(path.c_str(), L"wbN");
  if (!file && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
  return file;
}

}  // namespace platform
