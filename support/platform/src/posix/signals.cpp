// Requests to end the program and terminal stops, answered on the main thread by handlers that use
// only async-signal-safe calls. A handler that runs on another thread passes its signal on to the
// main thread, which alone remembers and forgets folders, so the list it cleans up after stays as
// it is while it runs; worker threads go on meanwhile, until they see the request and stop.
#include "platform/signals.hpp"
#include "platform/console.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>

#include "platform/descriptor.hpp"
#include "writers.hpp"

namespace platform {
namespace {

constexpr std::array end_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array prompt_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

pthread_t home_thread;
std::once_flag home_known;

void set_home_thread() {
  std::call_once(home_known, [] { home_thread = ::pthread_self(); });
}

struct RemovalSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX]{};
};
// Zero-initialized before the program starts: nothing writes the slots' pages until they are used.
constinit std::array<RemovalSlot, 64> removal_slots{};

// The password prompt being read, for the handlers.
struct HiddenPrompt {
  int terminal;
  termios restored;  // the terminal's own settings, to be set back
  std::string_view text;
};
std::atomic<HiddenPrompt*> active_prompt{nullptr};

sigset_t set_of(std::span<const int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

termios without_echo(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  return mode;
}

// The removal of a remembered folder walks the tree one folder at a time with one descriptor and
// fixed memory, so any depth fits on the stack of the thread that is interrupted. A folder left
// for its subfolder is found again by ".." and known by its device and inode; a folder whose
// parent is not the one entered, when something moved it meanwhile, ends the walk.
// The walk is bounded: where removing an open file renames it instead (FUSE, NFS), each pass finds
// a new name, so a folder gets a few passes and the whole removal a few seconds.
struct WalkLevel {
  dev_t device;
  ino_t inode;
  unsigned kept;    // entries at the start of the folder that cannot be removed
  unsigned passes;  // over the folder since it was entered
};
constexpr unsigned passes_per_folder = 8;
constexpr std::uint64_t removal_limit_ms = 2000;
constexpr std::uint64_t writers_limit_ms = 2000;
std::uint64_t removal_deadline_ms = 0;

std::uint64_t steady_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}
std::array<WalkLevel, 4096> walk_levels;
alignas(dirent64) char walk_entries[8192];

enum class EntryOutcome { Removed, Kept, NotEmptyFolder };

EntryOutcome remove_entry(int folder, const char* name) {
  if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return EntryOutcome::Removed;
  if (errno != EISDIR && errno != EPERM) return EntryOutcome::Kept;
  if (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return EntryOutcome::Removed;
  return errno == ENOTEMPTY || errno == EEXIST ? EntryOutcome::NotEmptyFolder : EntryOutcome::Kept;
}

bool is_dot_or_dot_dot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

enum class PassOutcome { Emptied, Again, Enter };

// One pass over `folder` from its start, past its kept entries: removes what it can and counts
// what it cannot (the kept entries stay in front, in their order); stops at a subfolder that is
// not empty, left as `subfolder`.
PassOutcome pass_over(int folder, WalkLevel& level, const char*& subfolder) {
  if (::lseek(folder, 0, SEEK_SET) < 0) return PassOutcome::Emptied;
  unsigned seen = 0;
  bool removed = false;
  for (long got; (got = ::getdents64(folder, walk_entries, sizeof walk_entries)) > 0;) {
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(walk_entries + at);
      at += entry->d_reclen;
      if (is_dot_or_dot_dot(entry->d_name) || seen++ < level.kept) continue;
      switch (remove_entry(folder, entry->d_name)) {
        case EntryOutcome::Removed: removed = true; break;
        case EntryOutcome::Kept: ++level.kept; break;
        case EntryOutcome::NotEmptyFolder: subfolder = entry->d_name; return PassOutcome::Enter;
      }
    }
  }
  return removed ? PassOutcome::Again : PassOutcome::Emptied;
}

bool identify(int folder, WalkLevel& level) {
  struct stat info{};
  if (::fstat(folder, &info) != 0) return false;
  level = {info.st_dev, info.st_ino, 0, 0};
  return true;
}

bool is_level(int folder, const WalkLevel& level) {
  struct stat info{};
  return ::fstat(folder, &info) == 0 && info.st_dev == level.device && info.st_ino == level.inode;
}

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes the folder `path` with everything in it; what cannot be removed stays.
void remove_tree(const char* path) {
  int folder = ::open(path, folder_flags);
  if (folder < 0) return;
  std::size_t depth = 0;
  if (!identify(folder, walk_levels[0])) {
    ::close(folder);
    return;
  }
  for (;;) {
    if (steady_ms() > removal_deadline_ms) break;
    WalkLevel& level = walk_levels[depth];
    const char* subfolder = nullptr;
    PassOutcome outcome = pass_over(folder, level, subfolder);
    if (outcome == PassOutcome::Again && ++level.passes < passes_per_folder) continue;
    if (outcome == PassOutcome::Again) {  // given up: the folder stays, not emptied
      ++level.kept;
      outcome = PassOutcome::Emptied;
    }
    if (outcome == PassOutcome::Enter) {
      const int child = depth + 1 < walk_levels.size() ? ::openat(folder, subfolder, folder_flags) : -1;
      if (child < 0 || !identify(child, walk_levels[depth + 1])) {
        if (child >= 0) ::close(child);
        ++level.kept;
        continue;
      }
      ::close(folder);
      folder = child;
      ++depth;
      continue;
    }
    if (depth == 0) break;
    const int parent = ::openat(folder, "..", folder_flags);
    const bool emptied = level.kept == 0;
    ::close(folder);
    folder = parent;
    --depth;
    if (parent < 0) return;
    if (!is_level(parent, walk_levels[depth])) {
      ::close(parent);
      return;
    }
    // The folder just left comes first past the parent's kept entries: one not emptied is kept too.
    if (!emptied) ++walk_levels[depth].kept;
  }
  ::close(folder);
  ::rmdir(path);
}

void remove_remembered_folders() {
  removal_deadline_ms = steady_ms() + removal_limit_ms;
  for (auto& slot : removal_slots)
    if (slot.used.load(std::memory_order_acquire)) remove_tree(slot.path);
}

// The signal's own action, as if the program had never caught it.
void take_default_action(int signal) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  const sigset_t only = set_of(std::array{signal});
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void on_signal(int signal);

void pause_a_moment() {
  const timespec moment{0, 1'000'000};
  ::nanosleep(&moment, nullptr);
}

void install(int signal, struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int other : prompt_signals) sigaddset(&action.sa_mask, other);
  ::sigaction(signal, &action, previous);
}

// Stops the program with the terminal as it was; once continued, echo is off again and the
// prompt shows again, since the line typed so far is no longer on the screen.
void stop_prompt(HiddenPrompt& prompt) {
  ::tcsetattr(prompt.terminal, TCSANOW, &prompt.restored);
  take_default_action(SIGTSTP);
  install(SIGTSTP, nullptr);
  ::tcgetattr(prompt.terminal, &prompt.restored);
  const termios quiet = without_echo(prompt.restored);
  ::tcsetattr(prompt.terminal, TCSANOW, &quiet);
  (void)!::write(prompt.terminal, prompt.text.data(), prompt.text.size());
}

// Whether an EndRequestsDeferred lives, and the request it has noted (0 for none).
std::atomic<bool> deferring{false};
std::atomic<int> deferred_signal{0};

[[noreturn]] void end_as(int signal) {
  if (HiddenPrompt* prompt = active_prompt.load()) ::tcsetattr(prompt->terminal, TCSANOW, &prompt->restored);
  detail::stop_writers();
  detail::wait_for_writers(pause_a_moment, steady_ms, writers_limit_ms);
  remove_remembered_folders();
  take_default_action(signal);
  ::_exit(128 + signal);  // not reached: the default action of these signals ends the program
}

void on_signal(int signal) {
  if (!::pthread_equal(::pthread_self(), home_thread)) {
    ::pthread_kill(home_thread, signal);
    return;
  }
  const int saved_errno = errno;
  if (signal == SIGTSTP) {
    if (HiddenPrompt* prompt = active_prompt.load()) stop_prompt(*prompt);
    else take_default_action(signal);
    errno = saved_errno;
    return;
  }
  if (deferring.load() && deferred_signal.load() == 0) {
    deferred_signal.store(signal);
    detail::note_end_request();
    errno = saved_errno;
    return;
  }
  end_as(signal);
}

bool is_ignored(int signal) {
  struct sigaction current{};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void install_end_handlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    set_home_thread();
    for (int signal : end_signals)
      if (!is_ignored(signal)) install(signal, nullptr);
  });
}

// The prompt's handlers for its lifetime, over whatever was in force before (ignored signals
// stay ignored).
class PromptSignals {
 public:
  explicit PromptSignals(HiddenPrompt& prompt) {
    set_home_thread();
    for (std::size_t i = 0; i < prompt_signals.size(); ++i) {
      ::sigaction(prompt_signals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) install(prompt_signals[i], nullptr);
    }
    active_prompt.store(&prompt);
  }
  ~PromptSignals() {
    active_prompt.store(nullptr);
    for (std::size_t i = 0; i < prompt_signals.size(); ++i) ::sigaction(prompt_signals[i], &previous_[i], nullptr);
  }
  PromptSignals(const PromptSignals&) = delete;
  PromptSignals& operator=(const PromptSignals&) = delete;

 private:
  std::array<struct sigaction, prompt_signals.size()> previous_{};
};

// Holds the prompt's signals back while its state changes, so a handler sees it whole.
class PromptSignalsHeld {
 public:
  PromptSignalsHeld() {
    const sigset_t held = set_of(prompt_signals);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~PromptSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  PromptSignalsHeld(const PromptSignalsHeld&) = delete;
  PromptSignalsHeld& operator=(const PromptSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

int remove_when_ended(const std::filesystem::path& folder) {
  const std::string& text = folder.native();
  if (text.size() >= PATH_MAX) return -1;
  EndRequestsHeld held;
  install_end_handlers();
  for (std::size_t i = 0; i < removal_slots.size(); ++i) {
    RemovalSlot& slot = removal_slots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_removal(int ticket) {
  if (ticket >= 0) removal_slots[static_cast<std::size_t>(ticket)].used.store(false, std::memory_order_release);
}

namespace {
// Holds nest: the outermost one sets the mask back.
thread_local int holds = 0;
thread_local sigset_t mask_before_holds;
}  // namespace

EndRequestsDeferred::EndRequestsDeferred() {
  install_end_handlers();
  deferring.store(true);
}

EndRequestsDeferred::~EndRequestsDeferred() {
  deferring.store(false);
  if (const int signal = deferred_signal.exchange(0); signal != 0) {
    const sigset_t held = set_of(end_signals);
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
    end_as(signal);
  }
}

EndRequestsHeld::EndRequestsHeld() {
  if (holds++ > 0) return;
  const sigset_t held = set_of(end_signals);
  ::pthread_sigmask(SIG_BLOCK, &held, &mask_before_holds);
}

EndRequestsHeld::~EndRequestsHeld() {
  if (--holds == 0) ::pthread_sigmask(SIG_SETMASK, &mask_before_holds, nullptr);
}

std::expected<std::string, IoError> read_without_echo(
    std::string_view prompt_text, const std::function<std::expected<std::string, IoError>()>& read_line) {
  Descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.valid()) return std::unexpected(IoError::last_os_error());
  HiddenPrompt prompt{terminal.get(), {}, prompt_text};
  if (::tcgetattr(terminal.get(), &prompt.restored) != 0) return std::unexpected(IoError::last_os_error());

  std::optional<PromptSignals> handlers;
  {
    PromptSignalsHeld held;
    handlers.emplace(prompt);
    // Lines typed ahead stay queued: the change takes effect at once and discards no input.
    const termios quiet = without_echo(prompt.restored);
    if (::tcsetattr(terminal.get(), TCSANOW, &quiet) != 0) {
      const IoError error = IoError::last_os_error();
      handlers.reset();
      return std::unexpected(error);
    }
  }
  // Echo goes off before the prompt shows, so nothing typed after seeing it is echoed.
  std::expected<std::string, IoError> line;
  if (auto written = write_all(terminal.get(), prompt_text); !written) line = std::unexpected(written.error());
  else line = read_line();

  PromptSignalsHeld held;
  std::optional<IoError> restore_error;
  if (::tcsetattr(terminal.get(), TCSANOW, &prompt.restored) != 0) restore_error = IoError::last_os_error();
  handlers.reset();
  if (line && restore_error) return std::unexpected(*restore_error);
  return line;
}

}  // namespace platform
