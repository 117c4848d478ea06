/*
 * Copies one file's bytes on POSIX systems. The source is opened and the destination is created or
 * truncated with the source's permission bits. copy_all then moves the data inside the kernel with
 * copy_file_range, falling back to read and write through a buffer when the kernel cannot copy
 * between the two files. Each system failure becomes an Error built from the last OS error.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "content.hpp"
#include "platform/descriptor.hpp"

namespace fscopy {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

Error last_io_error() { return Error::from_io(IoError::last_os_error()); }

std::expected<void, Error> copy_through_buffer(int source, int destination, std::size_t buffer_size) {
  // A zero size would make read return 0 at once, which the loop takes as the end, giving an empty
  // copy; at least one byte avoids that.
  std::vector<char> buffer(buffer_size > 0 ? buffer_size : 1);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return std::unexpected(last_io_error());
    }
    if (got == 0) return {};
    if (auto written = platform::write_all(destination, {buffer.data(), static_cast<std::size_t>(got)}); !written)
      return std::unexpected(Error::from_io(written.error()));
  }
}

// These codes mean the kernel cannot copy between this pair of descriptors, for example across
// file systems (EXDEV) or without the system call (ENOSYS).
bool kernel_copy_unavailable(int code) {
  return code == EXDEV || code == ENOSYS || code == EINVAL || code == EOPNOTSUPP || code == EBADF;
}

// Copies inside the kernel where the file systems allow it, else through a buffer of `buffer_size`.
std::expected<void, Error> copy_all(int source, int destination, std::size_t buffer_size) {
  // The buffered fallback is allowed only on the first call; once the kernel copy has started, a
  // later failure is reported rather than switching method.
  for (bool first = true;; first = false) {
    // Null offsets make the call use and advance each descriptor's own position, up to 1 GiB per
    // call; a return of 0 means the source is exhausted.
    const ssize_t copied = ::copy_file_range(source, nullptr, destination, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (first && kernel_copy_unavailable(errno)) return copy_through_buffer(source, destination, buffer_size);
    return std::unexpected(last_io_error());
  }
}

}  // namespace

std::expected<void, Error> detail::copy_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  platform::Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return std::unexpected(last_io_error());
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return std::unexpected(last_io_error());
  // The mode is masked to permission bits and applies only when the file is created; an existing
  // destination keeps its mode and is emptied.
  platform::Descriptor destination(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777));
  if (!destination.valid()) return std::unexpected(last_io_error());
  if (auto copied = copy_all(source.get(), destination.get(), buffer_size); !copied) return copied;
  // The destination is closed explicitly so that a failing close is reported.
  if (auto closed = destination.close(); !closed) return std::unexpected(Error::from_io(closed.error()));
  return {};
}

std::expected<void, Error> detail::remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_io_error());
  return {};
}

}  // namespace fscopy
#endif
