#pragma once
// The console's line ends, colours and the password prompt.

#include <expected>
#include <functional>
#include <string>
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

// Writes `prompt` to the console and runs `read_line` with echo off there. Every way out restores
// the console: the end of the read, a request to end the program (which then ends it) and a stop,
// after which echo is off again and the prompt shown again. The handling of requests in force
// before the call is back after it.
std::expected<std::string, IoError> read_without_echo(
    std::string_view prompt, const std::function<std::expected<std::string, IoError>()>& read_line);

}  // namespace platform
