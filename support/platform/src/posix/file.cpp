#include "platform/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <utility>

#include "platform/descriptor.hpp"

namespace platform {
namespace {

// A new, empty file beside `target`, named after it, that no other file has.
std::expected<std::pair<Descriptor, std::filesystem::path>, IoError> create_temporary_beside(
    const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  for (unsigned attempt = 0;; ++attempt) {
    std::filesystem::path candidate =
        folder / fmt::format(".{}.{}.{}.tmp", target.filename().native(), ::getpid(), attempt);
    Descriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) return std::pair{std::move(fd), std::move(candidate)};
    if (errno != EEXIST || attempt == 100) return std::unexpected(IoError::last_os_error());
  }
}

// Makes the rename itself durable; a failure here leaves the new content in place, so it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

}  // namespace

std::FILE* open_for_writing(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbe"); }

std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content) {
  auto temporary = create_temporary_beside(target);
  if (!temporary) return std::unexpected(temporary.error());
  auto& [fd, temporary_path] = *temporary;
  auto written = write_all(fd.get(), content);
  if (written && ::fsync(fd.get()) != 0) written = std::unexpected(IoError::last_os_error());
  if (written) written = fd.close();
  if (written && ::rename(temporary_path.c_str(), target.c_str()) != 0)
    written = std::unexpected(IoError::last_os_error());
  if (!written) {
    ::unlink(temporary_path.c_str());
    return written;
  }
  sync_folder(target.parent_path());
  return {};
}

}  // namespace platform
