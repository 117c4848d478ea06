#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "mode.hpp"
#include "platform/descriptor.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<CopyFailure> failed_at(CopyFailure::Side side) {
  return std::unexpected(CopyFailure{side, IoError::last_os_error()});
}

std::expected<void, CopyFailure> copy_through_buffer(int source, int destination, std::size_t buffer_size) {
  std::vector<char> buffer(buffer_size > 0 ? buffer_size : 1);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed_at(CopyFailure::Side::Source);
    }
    if (got == 0) return {};
    if (auto written = write_all(destination, {buffer.data(), static_cast<std::size_t>(got)}); !written)
      return std::unexpected(CopyFailure{CopyFailure::Side::Destination, written.error()});
  }
}

bool kernel_copy_unavailable(int code) {
  return code == EXDEV || code == ENOSYS || code == EINVAL || code == EOPNOTSUPP || code == EBADF;
}

// Copies inside the kernel where the file systems allow it, else through a buffer of `buffer_size`.
// A failure of the kernel's copy is laid on the destination, where writes fail.
std::expected<void, CopyFailure> copy_all(int source, int destination, std::size_t buffer_size) {
  for (bool first = true;; first = false) {
    const ssize_t copied = ::copy_file_range(source, nullptr, destination, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (first && kernel_copy_unavailable(errno)) return copy_through_buffer(source, destination, buffer_size);
    return failed_at(CopyFailure::Side::Destination);
  }
}

// Opens the destination for new content. An existing file is never truncated in place: it is
// unlinked and written fresh with its old permissions, so another name of the old content (a
// backup's hard link) keeps it, and no freed data blocks are written over. A linked destination is
// written through, as the link's owner expects.
Descriptor open_destination(const fs::path& to, mode_t new_mode) {
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::unlink(to.c_str()) != 0) return Descriptor(-1);
    Descriptor fresh(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old.st_mode & 07777));
    if (fresh.valid() && !set_mode(fresh.get(), old.st_mode & 07777)) return Descriptor(-1);
    return fresh;
  }
  return Descriptor(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_mode));
}

}  // namespace

std::expected<void, CopyFailure> copy_file_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return failed_at(CopyFailure::Side::Source);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return failed_at(CopyFailure::Side::Source);
  Descriptor destination = open_destination(to, info.st_mode & 0777);
  if (!destination.valid()) return failed_at(CopyFailure::Side::Destination);
  if (auto copied = copy_all(source.get(), destination.get(), buffer_size); !copied) return copied;
  if (auto closed = destination.close(); !closed)
    return std::unexpected(CopyFailure{CopyFailure::Side::Destination, closed.error()});
  return {};
}

namespace {

// Puts `from` at the name `to` by exchanging the two, then unlinks the old file, now at `from`: the
// name holds the old content or the new one at every moment. A rename over the old file would do
// that in one step, but makes ext4 write the new file's data out at once, file by file. Where the
// file system cannot exchange, a plain rename replaces it.
bool exchanged(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) return false;
  (void)::unlink(from.c_str());  // a leftover temporary name is the clean-up's, the unpacked folder's anyway
  return true;
}

bool cannot_exchange(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

// The replaced file's permissions pass to the new one.
std::expected<void, IoError> rename_over(const fs::path& from, const fs::path& to) {
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return std::unexpected(IoError::from_os(EISDIR));
    if (!S_ISREG(old.st_mode)) return std::unexpected(IoError::custom(IoKind::InvalidInput, "not a regular file"));
    const mode_t kept = old.st_mode & 07777;
    struct stat source {};
    const bool same_mode = ::stat(from.c_str(), &source) == 0 && (source.st_mode & 07777) == kept;
    if (!same_mode && !set_mode(from.c_str(), kept)) return std::unexpected(IoError::last_os_error());
    if (exchanged(from, to)) return {};
    if (!cannot_exchange(errno)) return std::unexpected(IoError::last_os_error());
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, IoError> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, IoError> remove_tree(const fs::path& path) {
  std::error_code code;
  fs::remove_all(path, code);
  if (code) return std::unexpected(IoError::from_error_code(code));
  return {};
}

}  // namespace platform
