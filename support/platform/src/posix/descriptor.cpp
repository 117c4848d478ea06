#include "platform/descriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace platform {

std::expected<void, IoError> Descriptor::close() {
  if (fd_ < 0) return {};
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace platform
