#include "platform/descriptor.hpp"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <system_error>

namespace platform {

std::expected<void, IoError> Descriptor::close() {
  if (fd_ < 0) return {};
  if (::_close(std::exchange(fd_, -1)) != 0)
    return std::unexpected(IoError::from_error_code(std::error_code(errno, std::generic_category())));
  return {};
}

// Through the descriptor's handle, so that a failure carries the system's own error code.
std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(IoError::from_os(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return std::unexpected(IoError::last_os_error());
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace platform
