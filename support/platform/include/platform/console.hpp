#pragma once
// The console as the password prompt uses it: the prompt shown on the console itself and the
// console's echo off while the line is typed.

#include <expected>
#include <memory>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/system.hpp"

namespace platform {

// Whether a line typed at the console ends only with a carriage return and its line feed
// (Windows) rather than with either of them (POSIX terminals send a line feed alone).
bool console_lines_end_with_carriage_return();

// Whether escape sequences colour the stream. On a Windows console its virtual-terminal processing
// is switched on first (and left on); false only for a console that cannot process them.
bool enable_escape_sequences(Stream stream);

// Writes `text` to the stream with its colour sequences (ESC "[" ... "m") carried out through the
// console's text attributes, the attributes found at the start set again after each piece; bold is
// not shown. For consoles that cannot process escape sequences.
void write_with_text_attributes(Stream stream, std::string_view text);

// Echo stays off until `restore` or the end of the object, also when the process is interrupted
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP on POSIX; Ctrl-C and the other console events on
// Windows). One at a time.
class HiddenInput {
 public:
  // POSIX: /dev/tty, echo off with termios, then the prompt written there. Windows: the prompt
  // written to "CONOUT$", then "CONIN$" set to console mode 3 (unless it is a pipe).
  static std::expected<HiddenInput, IoError> begin(std::string_view prompt);

  HiddenInput(HiddenInput&& other) noexcept;
  HiddenInput& operator=(HiddenInput&&) = delete;
  ~HiddenInput();

  // The saved console mode set again.
  std::expected<void, IoError> restore();

  struct State;

 private:
  explicit HiddenInput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
