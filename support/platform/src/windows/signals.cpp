// Console events (Ctrl-C, Ctrl-Break, closing the console, logoff, shutdown) answered by a handler
// that the system runs on a thread of its own while the program's threads go on: during a deferral
// it lets the main thread end its work first, then it stops the writing into remembered folders
// and waits until their files are closed (Windows removes no open file), waits while requests are
// held, sets the console's mode back during a password prompt, removes the remembered folders and
// lets the event take its usual effect. Every wait is bounded in real time: after a close, Windows
// ends the process about 5 seconds on.
#include "platform/signals.hpp"
#include "platform/console.hpp"
#include "platform/file_copy.hpp"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "handle.hpp"
#include "writers.hpp"

namespace platform {
namespace {

std::recursive_mutex& held() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::map<int, std::filesystem::path>& remembered_folders() {
  static std::map<int, std::filesystem::path> folders;
  return folders;
}
int next_ticket = 0;

// The console input whose mode a password prompt changed, with the mode to set back.
HANDLE prompt_console = nullptr;
DWORD prompt_saved_mode = 0;

void pause_a_moment() { Sleep(1); }

std::uint64_t steady_ms() { return GetTickCount64(); }

// Ctrl-C and Ctrl-Break leave the process its time: the deferred work's clean-up is awaited (a
// second request ends the program at once), the writers for a while. After a close, logoff or
// shutdown Windows ends the process about 5 seconds on, so both waits share 4 of them and the
// removal gets the rest; what is not done by then the next run repairs.
constexpr std::uint64_t interrupt_writers_limit_ms = 10000;
constexpr DWORD closing_deferral_limit_ms = 2500;
constexpr std::uint64_t closing_waits_limit_ms = 4000;
constexpr std::uint64_t interrupt_removal_limit_ms = 5000;
constexpr std::uint64_t closing_removal_end_ms = 4500;

bool is_interrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

std::atomic<bool> deferring{false};  // an EndRequestsDeferred lives
std::atomic<int> requests{0};

// Set by the main thread once a deferred request may take its effect.
HANDLE deferral_over() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// A folder whose files were still open a moment ago (a writer closing late, a name Windows keeps
// until its last handle goes) is tried again until `deadline_ms`; what remains then is left for the
// next run. Called with the folders held.
void remove_remembered_folders(std::uint64_t deadline_ms) {
  auto& folders = remembered_folders();
  for (;;) {
    std::erase_if(folders, [](const auto& item) { return remove_tree(item.second).has_value(); });
    if (folders.empty() || steady_ms() >= deadline_ms) return;
    Sleep(10);
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  const bool interrupt = is_interrupt(event);
  const std::uint64_t start = steady_ms();
  const bool first = requests.fetch_add(1) == 0;
  detail::note_end_request();
  if (first && deferring.load()) WaitForSingleObject(deferral_over(), interrupt ? INFINITE : closing_deferral_limit_ms);
  detail::stop_writers();
  const std::uint64_t waited = steady_ms() - start;
  const std::uint64_t writers_limit =
      interrupt ? interrupt_writers_limit_ms : (waited < closing_waits_limit_ms ? closing_waits_limit_ms - waited : 0);
  detail::wait_for_writers(pause_a_moment, steady_ms, writers_limit);
  const std::lock_guard lock(held());
  if (prompt_console) SetConsoleMode(prompt_console, prompt_saved_mode);
  remove_remembered_folders(interrupt ? steady_ms() + interrupt_removal_limit_ms : start + closing_removal_end_ms);
  remembered_folders().clear();
  return FALSE;  // the next handler, by default the one that ends the process
}

void install_handler() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(on_console_event, TRUE); });
}

HANDLE open_device(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

std::expected<void, IoError> show_prompt(std::string_view prompt) {
  const Handle output(open_device(L"CONOUT$"));
  if (!output.valid()) return std::unexpected(IoError::last_os_error());
  while (!prompt.empty()) {
    DWORD written = 0;
    if (!WriteFile(output.get(), prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr))
      return std::unexpected(IoError::last_os_error());
    prompt.remove_prefix(written);
  }
  return {};
}

constexpr DWORD processed_line_input = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT;  // mode 3

// The console input in mode 3 for its lifetime; the saved mode set again by `restore`, by the end
// of the object or by the handler.
class QuietConsole {
 public:
  explicit QuietConsole(HANDLE input) : input_(input) {}
  ~QuietConsole() { (void)restore(); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

  std::expected<void, IoError> begin() {
    DWORD mode = 0;
    if (!GetConsoleMode(input_, &mode)) return std::unexpected(IoError::last_os_error());
    {
      const std::lock_guard lock(held());
      prompt_console = input_;
      prompt_saved_mode = mode;
    }
    install_handler();
    if (!SetConsoleMode(input_, processed_line_input)) return std::unexpected(IoError::last_os_error());
    return {};
  }

  std::expected<void, IoError> restore() {
    const std::lock_guard lock(held());
    if (prompt_console != input_) return {};
    prompt_console = nullptr;
    if (!SetConsoleMode(input_, prompt_saved_mode)) return std::unexpected(IoError::last_os_error());
    return {};
  }

 private:
  HANDLE input_;
};

}  // namespace

int remove_when_ended(const std::filesystem::path& folder) {
  install_handler();
  const std::lock_guard lock(held());
  const int ticket = next_ticket++;
  remembered_folders().emplace(ticket, folder);
  return ticket;
}

void forget_removal(int ticket) {
  const std::lock_guard lock(held());
  remembered_folders().erase(ticket);
}

EndRequestsDeferred::EndRequestsDeferred() {
  (void)deferral_over();
  install_handler();
  deferring.store(true);
}

EndRequestsDeferred::~EndRequestsDeferred() {
  deferring.store(false);
  if (requests.load() == 0) return;
  SetEvent(deferral_over());
  for (;;) Sleep(INFINITE);  // the handler ends the process
}

EndRequestsHeld::EndRequestsHeld() { held().lock(); }
EndRequestsHeld::~EndRequestsHeld() { held().unlock(); }

std::expected<std::string, IoError> read_without_echo(
    std::string_view prompt, const std::function<std::expected<std::string, IoError>()>& read_line) {
  if (auto shown = show_prompt(prompt); !shown) return std::unexpected(shown.error());
  const Handle input(open_device(L"CONIN$"));
  if (!input.valid()) return std::unexpected(IoError::last_os_error());
  if (GetFileType(input.get()) == FILE_TYPE_PIPE) return read_line();
  QuietConsole quiet(input.get());
  if (auto begun = quiet.begin(); !begun) return std::unexpected(begun.error());
  auto line = read_line();
  if (!line) return line;
  if (auto restored = quiet.restore(); !restored) return std::unexpected(restored.error());
  return line;
}

}  // namespace platform
