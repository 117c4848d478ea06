/*
 * On POSIX systems, creates the temporary folders, finds the system's temporary folder and backs
 * File with a raw descriptor. anonymous_file first asks for a file with no name at all. Where the
 * file system refuses that kind of open, it creates a file under a fresh random name and unlinks
 * it at once, so the file lives only while its descriptor is open. File owns that descriptor and
 * closes it on destruction; a moved-from handle holds -1 and closes nothing.
 */
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "names.hpp"
#include "platform/descriptor.hpp"
#include "platform/system.hpp"
#include "tempfs/tempfs.hpp"

namespace tempfs {
namespace {

using platform::IoError;

// These codes mean that O_TMPFILE is not supported, not that the open failed for another reason;
// only these fall back to a named file.
bool lacks_tmpfile_support(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

std::expected<void, IoError> detail::create_new_folder(const std::filesystem::path& path) {
  // Mode 0700 keeps the folder to its owner; the process umask can only narrow it further.
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::filesystem::path system_temp_folder() {
  // An empty TMPDIR counts as unset.
  if (auto value = platform::environment_variable("TMPDIR"); value && !value->empty()) return *value;
  return "/tmp";
}

std::expected<File, IoError> anonymous_file() {
  const int descriptor = ::open(system_temp_folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return File(descriptor);
  if (!lacks_tmpfile_support(errno)) return std::unexpected(IoError::last_os_error());
  int opened = -1;
  auto created = detail::create_with_random_name(
      system_temp_folder(), detail::temp_prefix, [&](const std::filesystem::path& path) -> std::expected<void, IoError> {
        // O_EXCL makes a name already taken fail instead of opening an existing file, so
        // create_with_random_name can try another name.
        opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (opened < 0) return std::unexpected(IoError::last_os_error());
        return {};
      });
  if (!created) return std::unexpected(created.error());
  // The descriptor is owned before the unlink, so a failed unlink still closes it when file goes
  // out of scope.
  File file(opened);
  if (::unlink(created->c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return file;
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

File::~File() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, IoError> File::write_all(std::span<const std::byte> bytes) {
  return platform::write_all(descriptor_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::expected<void, IoError> File::rewind() {
  if (::lseek(descriptor_, 0, SEEK_SET) < 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<std::size_t, IoError> File::read_at(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t filled = 0;
  // Each round reads from offset + filled, so a short read goes on where it stopped; EINTR retries
  // and zero bytes means end of file. Example: 10 bytes wanted at offset 100 with 4 read leaves a
  // second pread for 6 bytes at 104.
  while (filled < buffer.size()) {
    const ssize_t got = ::pread(descriptor_, buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::expected<std::uint64_t, IoError> File::size() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return std::unexpected(IoError::last_os_error());
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace tempfs
#endif
