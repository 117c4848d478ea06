#include "platform/console.hpp"

#include <windows.h>

#include <atomic>
#include <utility>

namespace platform {
namespace {

// The console input whose mode is changed while a password is typed, so that a console event
// (Ctrl-C, Ctrl-Break, closing the window) can set it back before the process ends.
std::atomic<HANDLE> hidden_console{nullptr};
std::atomic<DWORD> saved_mode{0};

BOOL WINAPI restore_mode_on_event(DWORD) {
  if (const HANDLE console = hidden_console.load()) SetConsoleMode(console, saved_mode.load());
  return FALSE;  // the next handler, by default the one that ends the process
}

HANDLE standard_handle(Stream stream) {
  return GetStdHandle(stream == Stream::Input ? STD_INPUT_HANDLE
                      : stream == Stream::Output ? STD_OUTPUT_HANDLE
                                                 : STD_ERROR_HANDLE);
}

void write_bytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return;
    bytes.remove_prefix(written);
  }
}

// The foreground that one sequence's parameters ("0", "1", "31", "38;5;8") ask for, over the
// background of `original`; "0" is `original` itself.
WORD attributes_of(std::string_view parameters, WORD original) {
  const WORD background = original & 0xF0;
  if (parameters == "38;5;8") return background | FOREGROUND_INTENSITY;
  if (parameters == "31") return background | FOREGROUND_RED;
  if (parameters == "32") return background | FOREGROUND_GREEN;
  if (parameters == "33") return background | FOREGROUND_RED | FOREGROUND_GREEN;
  if (parameters == "34") return background | FOREGROUND_BLUE;
  if (parameters == "36") return background | FOREGROUND_GREEN | FOREGROUND_BLUE;
  return original;  // the reset, and bold, which a console cannot show
}

constexpr DWORD processed_line_input = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT;  // mode 3

HANDLE open_device(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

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

}  // namespace

bool console_lines_end_with_carriage_return() { return true; }

bool enable_escape_sequences(Stream stream) {
  const HANDLE handle = standard_handle(stream);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return true;  // not a console: the sequences pass as bytes
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void write_with_text_attributes(Stream stream, std::string_view text) {
  const HANDLE handle = standard_handle(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool console = GetConsoleScreenBufferInfo(handle, &info) != 0;
  const WORD original = info.wAttributes;
  while (!text.empty()) {
    const std::size_t escape = text.find("\x1b[");
    write_bytes(handle, text.substr(0, escape));
    if (escape == std::string_view::npos) return;
    text.remove_prefix(escape + 2);
    const std::size_t end = text.find('m');
    if (end == std::string_view::npos) return;
    if (console) SetConsoleTextAttribute(handle, attributes_of(text.substr(0, end), original));
    text.remove_prefix(end + 1);
  }
}

struct HiddenInput::State {
  Handle input;
  bool mode_changed = false;
};

HiddenInput::HiddenInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
HiddenInput::HiddenInput(HiddenInput&& other) noexcept = default;
HiddenInput::~HiddenInput() { (void)restore(); }

std::expected<HiddenInput, IoError> HiddenInput::begin(std::string_view prompt) {
  if (auto shown = show_prompt(prompt); !shown) return std::unexpected(shown.error());
  HiddenInput hidden(std::make_unique<State>(State{Handle(open_device(L"CONIN$"))}));
  const HANDLE input = hidden.state_->input.get();
  if (!hidden.state_->input.valid()) return std::unexpected(IoError::last_os_error());
  if (GetFileType(input) == FILE_TYPE_PIPE) return hidden;
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return std::unexpected(IoError::last_os_error());
  saved_mode = mode;
  hidden_console = input;
  SetConsoleCtrlHandler(restore_mode_on_event, TRUE);
  hidden.state_->mode_changed = true;
  if (!SetConsoleMode(input, processed_line_input)) return std::unexpected(IoError::last_os_error());
  return hidden;
}

std::expected<void, IoError> HiddenInput::restore() {
  if (!state_ || !state_->mode_changed) return {};
  state_->mode_changed = false;
  const BOOL restored = SetConsoleMode(state_->input.get(), saved_mode.load());
  const DWORD error = GetLastError();
  hidden_console = nullptr;
  SetConsoleCtrlHandler(restore_mode_on_event, FALSE);
  if (!restored) return std::unexpected(IoError::from_os(static_cast<int>(error)));
  return {};
}

}  // namespace platform
