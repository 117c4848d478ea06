#include "tempfs/tempfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/descriptor.hpp"
#include "platform/panic.hpp"
#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace tempfs {
namespace {

using platform::IoError;

std::string random_name(std::string_view prefix) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (auto filled = platform::fill_random(bytes); !filled)
    platform::panic("the system's random source failed: " + filled.error().message());
  std::string name(prefix);
  // 256 % 62 leaves a slight bias, harmless for a name that only has to be unlikely to exist.
  for (unsigned char byte : bytes) name += alphabet[byte % alphabet.size()];
  return name;
}

constexpr std::string_view temp_prefix = ".tmp";

// Tries fresh random names in `folder` until `create` does not report EEXIST.
// `create` returns a descriptor or 0 on success, -1 with errno set on failure.
template <class Create>
std::expected<std::pair<int, std::filesystem::path>, IoError> create_with_random_name(const std::filesystem::path& folder,
                                                                                      std::string_view prefix,
                                                                                      Create create) {
  for (;;) {
    auto path = folder / random_name(prefix);
    const int result = create(path);
    if (result >= 0) return std::pair{result, std::move(path)};
    if (errno != EEXIST) return std::unexpected(IoError::last_os_error());
  }
}

bool lacks_tmpfile_support(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

std::filesystem::path system_temp_folder() {
  if (auto value = platform::environment_variable("TMPDIR"); value && !value->empty()) return *value;
  return "/tmp";
}

std::expected<File, IoError> anonymous_file() {
  const int descriptor = ::open(system_temp_folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return File(descriptor);
  if (!lacks_tmpfile_support(errno)) return std::unexpected(IoError::last_os_error());
  // The name lives only until the unlink below; an end request waits until it is gone.
  const platform::EndRequestsHeld held;
  auto created = create_with_random_name(
      system_temp_folder(), temp_prefix,
      [](const std::filesystem::path& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (!created) return std::unexpected(created.error());
  File file(created->first);
  if (::unlink(created->second.c_str()) != 0) return std::unexpected(IoError::last_os_error());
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

std::expected<Folder, IoError> new_folder() { return new_folder_in(system_temp_folder(), temp_prefix); }

std::expected<Folder, IoError> new_folder_in(const std::filesystem::path& parent, std::string_view prefix) {
  // Created and remembered for removal in one step, as far as an end request can tell.
  const platform::EndRequestsHeld held;
  auto created = create_with_random_name(parent, prefix,
                                         [](const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0700); });
  if (!created) return std::unexpected(created.error());
  const int ticket = platform::remove_when_ended(std::filesystem::absolute(created->second));
  return Folder(std::move(created->second), ticket);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::exchange(other.path_, {})), removal_ticket_(std::exchange(other.removal_ticket_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    removal_ticket_ = std::exchange(other.removal_ticket_, -1);
  }
  return *this;
}

Folder::~Folder() { remove(); }

std::filesystem::path Folder::detach() {
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  return std::exchange(path_, {});
}

void Folder::remove() {
  if (path_.empty()) return;
  std::error_code ignored;  // a folder that cannot be removed is left behind, as nothing can be done
  std::filesystem::remove_all(path_, ignored);
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  path_.clear();
}

}  // namespace tempfs
