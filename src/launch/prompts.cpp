#include "launch/prompts.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "codec/utf8.hpp"
#include "platform/descriptor.hpp"
#include "platform/panic.hpp"

namespace virovudized {
namespace {

platform::IoError not_utf8() {
  return platform::IoError::custom(platform::IoKind::InvalidData, "stream did not contain valid UTF-8");
}

// getc that retries an interrupted read; EOF at the end of the input, an error otherwise.
std::expected<int, platform::IoError> next_byte(std::FILE* in) {
  for (;;) {
    errno = 0;
    const int byte = std::getc(in);
    if (byte != EOF) return byte;
    if (!std::ferror(in)) return EOF;
    if (errno != EINTR) return std::unexpected(platform::IoError::last_os_error());
    std::clearerr(in);
  }
}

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
      error_ = platform::IoError::last_os_error();
      return;
    }
    termios quiet = echo_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    echo_terminal = terminal;
    for (int signal : interrupting_signals) std::signal(signal, restore_echo_and_reraise);
    if (::tcsetattr(terminal, TCSAFLUSH, &quiet) != 0) error_ = platform::IoError::last_os_error();
  }
  ~EchoOff() {
    if (echo_terminal < 0) return;
    ::tcsetattr(echo_terminal, TCSAFLUSH, &echo_saved);
    echo_terminal = -1;
    for (int signal : interrupting_signals) std::signal(signal, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  const std::optional<platform::IoError>& error() const { return error_; }

 private:
  std::optional<platform::IoError> error_;
};

}  // namespace

std::expected<std::string, platform::IoError> read_username_line(std::FILE* in) {
  std::string name;
  for (;;) {
    auto byte = next_byte(in);
    if (!byte) return std::unexpected(byte.error());
    if (*byte == EOF || *byte == '\n') break;
    if (*byte == '\r') {
      auto after = next_byte(in);
      if (!after) return std::unexpected(after.error());
      if (*after != '\n' && *after != EOF) std::ungetc(*after, in);
      break;
    }
    name.push_back(static_cast<char>(*byte));
  }
  if (!codec::is_utf8(name)) return std::unexpected(not_utf8());
  return name;
}

std::expected<std::string, platform::IoError> read_password_line(std::FILE* in) {
  std::string line;
  for (;;) {
    auto byte = next_byte(in);
    if (!byte) return std::unexpected(byte.error());
    if (*byte == EOF) break;
    line.push_back(static_cast<char>(*byte));
    if (*byte == '\n') break;
  }
  if (!codec::is_utf8(line)) return std::unexpected(not_utf8());
  if (line.ends_with('\n')) {
    line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
  }
  return line;
}

std::string ask_username() {
  if (std::fputs("Username: ", stdout) == EOF || std::fflush(stdout) != 0) platform::panic("failed writing to stdout");
  auto name = read_username_line(stdin);
  if (!name) platform::panic("failed reading the user name from stdin: " + name.error().message());
  return *name;
}

std::expected<std::string, platform::IoError> ask_password(const std::string& prompt) {
  std::expected<std::string, platform::IoError> line;
  {
    platform::Descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.valid()) return std::unexpected(platform::IoError::last_os_error());
    // Echo goes off before the prompt shows, so nothing typed after seeing it is echoed.
    EchoOff echo_off(terminal.get());
    if (echo_off.error()) return std::unexpected(*echo_off.error());
    if (auto written = platform::write_all(terminal.get(), prompt); !written) return std::unexpected(written.error());
    line = read_password_line(stdin);
  }
  if (!line) return line;
  if (std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) return std::unexpected(platform::IoError::last_os_error());
  return line;
}

}  // namespace virovudized
