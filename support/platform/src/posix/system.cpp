/*
 * Answers the platform's queries on POSIX: the command line, the executable's path read from
 * /proc/self/exe, the home folder from HOME or the password database, the processors the affinity
 * mask allows, terminal checks and width, random bytes from getrandom, and environment lookups.
 * Each function stands alone and keeps no state between calls, and prepare_standard_streams has
 * nothing to do here.
 */
#include "platform/system.hpp"

#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

std::vector<std::string> command_line_words(int argc, char** argv) {
  // argv holds argc pointers. An empty argv (argc 0) still yields one word, the executable path or
  // an empty string when that cannot be read, so words[0] always exists.
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) {
    auto executable = executable_path();
    words.push_back(executable ? executable->native() : std::string());
  }
  return words;
}

void prepare_standard_streams() {}

std::expected<std::filesystem::path, IoError> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(IoError::from_os(error.value()));
  return path;
}

std::optional<std::filesystem::path> user_profile_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  // sysconf returns -1 when it sets no limit, and the buffer then falls back to 16384 bytes. A
  // failed lookup, or an entry with no home folder, gives nullopt.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// The processors this process may run on (its affinity mask, which taskset and container limits
// narrow), as nproc counts them; the mask grows until the kernel's fits.
unsigned processor_count() {
  for (std::size_t processors = CPU_SETSIZE; processors <= (std::size_t{1} << 20); processors *= 2) {
    std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> mask(CPU_ALLOC(processors), [](cpu_set_t* set) { CPU_FREE(set); });
    if (!mask) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    // CPU_COUNT_S counts the set bits of a mask of `size` bytes; std::max keeps the answer at
    // least 1.
    if (::sched_getaffinity(0, size, mask.get()) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT_S(size, mask.get())));
    // sched_getaffinity fails with EINVAL while the mask is smaller than the kernel's, so only
    // that error doubles the mask and retries. Any other error, a failed allocation or a mask past
    // 2^20 processors falls back below.
    if (errno != EINVAL) break;
  }
  // hardware_concurrency reports 0 when it cannot tell, so the fallback is also at least 1.
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

// The Stream's value is used as the file descriptor number, and isatty returns 1 only for a
// terminal.
bool is_terminal(Stream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

std::optional<std::size_t> terminal_width(Stream stream) {
  winsize size{};
  // A column count of zero, as a terminal whose size was never set reports, is treated like a
  // failed ioctl.
  if (::ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return std::nullopt;
}

std::expected<void, IoError> fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so each call resumes at `filled`, and a call
    // interrupted by a signal (EINTR) is retried.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::optional<std::string> environment_variable(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

std::string_view system_name() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "macos";
#else
  // Other POSIX systems get an empty name.
  return "";
#endif
}

}  // namespace platform
