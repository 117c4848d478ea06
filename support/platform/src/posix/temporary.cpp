/*
 * Provides private temporary storage on POSIX: the temporary folder from TMPDIR or /tmp,
 * owner-only folders, and open files that have no name. open_anonymous_file first asks for an
 * O_TMPFILE file in the folder. Where that is refused as unsupported, it creates a fresh named
 * file exclusively and unlinks it at once, holding end requests until the name is gone.
 */
#include "platform/temporary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// These errno values mean that O_TMPFILE itself is unsupported, not that the folder is unusable;
// any other error is returned as it is.
bool lacks_tmpfile_support(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

std::filesystem::path system_temp_folder() {
  if (auto value = environment_variable("TMPDIR"); value && !value->empty()) return *value;
  return "/tmp";
}

std::expected<void, IoError> create_private_folder(const std::filesystem::path& path) {
  // The 0700 mode is still narrowed by the umask, and a path that already exists fails with
  // EEXIST.
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<Descriptor, IoError> open_anonymous_file(const std::filesystem::path& folder,
                                                       const std::function<std::filesystem::path()>& fresh_path) {
  Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (unnamed.valid()) return unnamed;
  if (!lacks_tmpfile_support(errno)) return std::unexpected(IoError::last_os_error());
  // The name lives only until the unlink below; an end request waits until it is gone.
  const EndRequestsHeld held;
  for (;;) {
    const std::filesystem::path path = fresh_path();
    Descriptor named(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!named.valid()) {
      // A taken name only means fresh_path must be asked again. The loop has no bound, so
      // fresh_path has to produce unused names.
      if (errno == EEXIST) continue;
      return std::unexpected(IoError::last_os_error());
    }
    // After the unlink, the open descriptor is the file's only reference; if the unlink fails, the
    // error is returned.
    if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::last_os_error());
    return named;
  }
}

}  // namespace platform
