#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "mode.hpp"
#include "platform/descriptor.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnly = 0600;

std::expected<void, IoError> restrict_access(int fd, FileAccess access) {
  if (access == FileAccess::OwnerOnly && !set_mode(fd, kOwnerOnly)) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<void, IoError> write_and_sync(int fd, std::string_view content) {
  auto written = write_all(fd, content);
  if (written && ::fsync(fd) != 0) return std::unexpected(IoError::last_os_error());
  return written;
}

// A new, empty file beside `target` under a temporary_sibling name.
std::expected<std::pair<Descriptor, fs::path>, IoError> create_temporary_beside(const fs::path& target,
                                                                               FileAccess access) {
  const mode_t mode = access == FileAccess::OwnerOnly ? kOwnerOnly : 0666;
  for (;;) {
    fs::path candidate = temporary_sibling(target);
    Descriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid()) return std::pair{std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return std::unexpected(IoError::last_os_error());
  }
}

// For a file in a folder that takes no new files: not crash-safe, but the only write there is.
// Fails without touching the content when the file cannot be opened for writing.
std::expected<void, IoError> rewrite_in_place(const fs::path& file, std::string_view content, FileAccess access) {
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  if (auto restricted = restrict_access(fd.get(), access); !restricted) return restricted;
  if (::ftruncate(fd.get(), 0) != 0) return std::unexpected(IoError::last_os_error());
  if (auto written = write_and_sync(fd.get(), content); !written) return written;
  return fd.close();
}

// Makes the rename itself durable; a failure here leaves the new content in place, so it is not reported.
void sync_folder(const fs::path& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

// What is not a regular file (a FIFO, a device, a socket) could block a read or never end.
std::expected<void, IoError> require_regular_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(IoError::last_os_error());
  if (S_ISDIR(status.st_mode)) return std::unexpected(IoError::from_os(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(IoError::custom(IoKind::InvalidInput, "not a regular file"));
  return {};
}

}  // namespace

std::FILE* open_for_writing(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbe"); }

std::expected<std::optional<std::string>, IoError> read_file_up_to(const fs::path& path, std::size_t limit) {
  // Without O_NONBLOCK a FIFO would wait in open for a writer that may never come.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  if (auto regular = require_regular_file(fd.get()); !regular) return std::unexpected(regular.error());
  std::string content;
  char buffer[8192];
  while (content.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t got = ::read(fd.get(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

std::expected<void, IoError> replace_file(const fs::path& target, std::string_view content, FileAccess access) {
  const fs::path file = link_target(target);
  auto temporary = create_temporary_beside(file, access);
  if (!temporary) {
    if (rewrite_in_place(file, content, access)) return {};
    return std::unexpected(temporary.error());
  }
  auto& [fd, temporary_path] = *temporary;
  auto written = restrict_access(fd.get(), access);
  if (written) written = write_and_sync(fd.get(), content);
  if (written) written = fd.close();
  if (written && ::rename(temporary_path.c_str(), file.c_str()) != 0)
    written = std::unexpected(IoError::last_os_error());
  if (!written) {
    ::unlink(temporary_path.c_str());
    return written;
  }
  sync_folder(file.parent_path());
  return {};
}

}  // namespace platform
