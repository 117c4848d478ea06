#include "platform/signals.hpp"

#include <fcntl.h>
#include <termios.h>

#include <csignal>
#include <optional>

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

// Echo off on the terminal for its lifetime; restored on every path, signals included.
class EchoOff {
 public:
  explicit EchoOff(int terminal) {
    if (::tcgetattr(terminal, &echo_saved) != 0) {
      error_ = IoError::last_os_error();
      return;
    }
    termios quiet = echo_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    echo_terminal = terminal;
    for (int signal : interrupting_signals) std::signal(signal, restore_echo_and_reraise);
    if (::tcsetattr(terminal, TCSAFLUSH, &quiet) != 0) error_ = IoError::last_os_error();
  }
  ~EchoOff() {
    if (echo_terminal < 0) return;
    ::tcsetattr(echo_terminal, TCSAFLUSH, &echo_saved);
    echo_terminal = -1;
    for (int signal : interrupting_signals) std::signal(signal, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  const std::optional<IoError>& error() const { return error_; }

 private:
  std::optional<IoError> error_;
};

}  // namespace

std::expected<std::string, IoError> read_without_echo(
    std::string_view prompt, const std::function<std::expected<std::string, IoError>()>& read_line) {
  Descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.valid()) return std::unexpected(IoError::last_os_error());
  // Echo goes off before the prompt shows, so nothing typed after seeing it is echoed.
  EchoOff echo_off(terminal.get());
  if (echo_off.error()) return std::unexpected(*echo_off.error());
  if (auto written = write_all(terminal.get(), prompt); !written) return std::unexpected(written.error());
  return read_line();
}

}  // namespace platform
