#pragma once
// The console's text, line ends, colours and the password prompt.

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

// Writes the UTF-8 `text` whole. A console takes it as UTF-16, so it shows as written whatever the
// console's code page; a pipe or file takes its bytes.
std::expected<void, IoError> write_text(Stream stream, std::string_view text);

// The standard input's next piece; empty at its end. Typed at a console it is read as UTF-16,
// whatever the console's code page, and comes as UTF-8 (a line that starts with Ctrl-Z ends the
// input); a pipe or file gives its bytes. Interrupted reads are tried again.
std::expected<std::string, IoError> read_standard_input();

// Whether the stream is a Windows console: its cursor moves to the next row as soon as the last
// column is written, and some count the bytes of escape sequences as cells.
bool is_console(Stream stream);

// Writes `prompt` to the console and runs `read_line` with echo off there. Every way out restores
// the console: the end of the read, a request to end the program (which then ends it) and a stop,
// after which echo is off again and the prompt shown again. The handling of requests in force
// before the call is back after it.
std::expected<std::string, IoError> read_without_echo(
    std::string_view prompt, const std::function<std::expected<std::string, IoError>()>& read_line);

}  // namespace platform
