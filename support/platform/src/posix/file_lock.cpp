/*
 * Takes an exclusive flock on a lock file, created owner-only when absent, held while the returned
 * FileLock keeps the descriptor.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform {

std::expected<FileLock, IoError> lock_file(const std::filesystem::path& path, const std::function<void()>& on_wait) {
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return FileLock(std::move(fd));
  if (errno != EWOULDBLOCK) return std::unexpected(IoError::last_os_error());
  // Runs only when another holder makes the non-blocking try fail.
  on_wait();
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  return FileLock(std::move(fd));
}

}  // namespace platform
