#pragma once
// The console prompts for the user name and, without echo, for passwords. Both read the one
// standard input in the order they are called.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/io_error.hpp"

namespace virovudized {

// "Username: " on standard output, then one line of standard input. Failing standard streams stop
// the program; a line that is no UTF-8 text fails as a password line does.
std::expected<std::string, platform::IoError> ask_username();

// `prompt` on the terminal, echo off there while one line of standard input is read; a stop or
// a request to end the program gives the terminal its echo back first.
std::expected<std::string, platform::IoError> ask_password(const std::string& prompt);

// An input read in pieces (an empty piece is its end, for good) and taken byte by byte; the
// prompts share one over standard input.
class InputBytes {
 public:
  using Source = std::function<std::expected<std::string, platform::IoError>()>;
  explicit InputBytes(Source source) : source_(std::move(source)) {}

  // The next byte; none at the end of the input.
  std::expected<std::optional<char>, platform::IoError> next();
  // Takes the next byte only when it is `byte`.
  std::expected<void, platform::IoError> skip(char byte);

 private:
  std::expected<bool, platform::IoError> fill();
  Source source_;
  std::string piece_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// The line readers behind the prompts, over any input.
// A user name ends at a carriage return (with the line feed after it) or the input's end, and at a
// line feed too unless `carriage_return_only` (the rule of consoles whose lines end in both).
std::expected<std::string, platform::IoError> read_username_line(
    InputBytes& in, bool carriage_return_only = platform::console_lines_end_with_carriage_return());
// A password line is read up to its line feed; the line feed and then a carriage return are removed.
std::expected<std::string, platform::IoError> read_password_line(InputBytes& in);

}  // namespace virovudized
