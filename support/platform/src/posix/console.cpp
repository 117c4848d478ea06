#include "platform/console.hpp"

#include <fcntl.h>
#include <termios.h>

#include <csignal>
#include <utility>

#include "platform/descriptor.hpp"

namespace platform {
namespace {

// The terminal whose echo is off while a password is typed, so that a signal can restore it.
int echo_terminal = -1;
termios echo_saved{};

void restore_echo_and_reraise(int signal) {
  if (echo_terminal >= 0) ::tcsetattr(echo_terminal, TCSAFLUSH, &echo_saved);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

}  // namespace

bool console_lines_end_with_carriage_return() { return false; }

bool enable_escape_sequences(Stream) { return true; }

void write_with_text_attributes(Stream stream, std::string_view text) {
  (void)write_all(static_cast<int>(stream), text);
}

struct HiddenInput::State {
  Descriptor terminal;
  bool echo_off = false;
};

HiddenInput::HiddenInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
HiddenInput::HiddenInput(HiddenInput&& other) noexcept = default;
HiddenInput::~HiddenInput() { (void)restore(); }

std::expected<HiddenInput, IoError> HiddenInput::begin(std::string_view prompt) {
  HiddenInput input(std::make_unique<State>(State{Descriptor(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))}));
  const int terminal = input.state_->terminal.get();
  if (terminal < 0) return std::unexpected(IoError::last_os_error());
  // Echo goes off before the prompt shows, so nothing typed after seeing it is echoed.
  if (::tcgetattr(terminal, &echo_saved) != 0) return std::unexpected(IoError::last_os_error());
  termios quiet = echo_saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  echo_terminal = terminal;
  input.state_->echo_off = true;
  for (int signal : interrupting_signals) std::signal(signal, restore_echo_and_reraise);
  if (::tcsetattr(terminal, TCSAFLUSH, &quiet) != 0) return std::unexpected(IoError::last_os_error());
  if (auto written = write_all(terminal, prompt); !written) return std::unexpected(written.error());
  return input;
}

// A terminal that cannot be set back is not reported: the line has been read by then.
std::expected<void, IoError> HiddenInput::restore() {
  if (!state_ || !state_->echo_off) return {};
  ::tcsetattr(echo_terminal, TCSAFLUSH, &echo_saved);
  echo_terminal = -1;
  state_->echo_off = false;
  for (int signal : interrupting_signals) std::signal(signal, SIG_DFL);
  return {};
}

}  // namespace platform
