/*
 * Wraps POSIX descriptor calls that can be interrupted or cut short, retrying on EINTR and turning
 * other failures into an IoError from errno.
 */
#include "platform/descriptor.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::expected<void, IoError> Descriptor::close() {
  // A descriptor never opened, or already closed, closes again without a system call.
  if (fd_ < 0) return {};
  // fd_ becomes -1 before close runs, so a failed close leaves nothing to close twice.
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
    // A short write moves the view on, so the loop ends only when every byte is out.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // pread leaves the file offset alone; each call resumes at offset + filled.
    const ssize_t got = ::pread(fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    // At end of file fewer bytes come back: a 100-byte span over a 10-byte remainder gives 10.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::expected<void, IoError> rewind(int fd) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<std::uint64_t, IoError> file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(IoError::last_os_error());
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace platform
