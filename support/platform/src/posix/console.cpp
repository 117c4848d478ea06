/*
 * Console calls for POSIX terminals: lines end without a carriage return, escape sequences are
 * taken as on, text goes out as raw bytes, and standard input is read once.
 */
#include "platform/console.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.hpp"

namespace platform {

bool console_lines_end_with_carriage_return() { return false; }

bool enable_escape_sequences(Stream) { return true; }

void write_with_text_attributes(Stream stream, std::string_view text) { (void)write_text(stream, text); }

// Terminals here take UTF-8 bytes as they are.
std::expected<void, IoError> write_text(Stream stream, std::string_view text) {
  // The Stream value is used as the descriptor number itself.
  return write_all(static_cast<int>(stream), text);
}

std::expected<std::string, IoError> read_standard_input() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // This is a single read of at most 4096 bytes, not a read to the end of input; 0 bytes read
    // gives an empty string.
    if (got >= 0) return std::string(buffer, static_cast<std::size_t>(got));
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

bool is_console(Stream) { return false; }

}  // namespace platform
