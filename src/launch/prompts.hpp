#pragma once
// The console prompts for the user name and, without echo, for passwords. Both read the one
// standard input in the order they are called.

#include <cstdio>
#include <expected>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/io_error.hpp"

namespace virovudized {

// "Username: " on standard output, then one line of standard input. Failing standard streams and
// input that is no UTF-8 text stop the program.
std::string ask_username();

// `prompt` on the terminal, echo off there while one line of standard input is read.
std::expected<std::string, platform::IoError> ask_password(const std::string& prompt);

// The line readers behind the prompts, over any stream.
// A user name ends at a carriage return (with the line feed after it) or the input's end, and at a
// line feed too unless `carriage_return_only` (the rule of consoles whose lines end in both).
std::expected<std::string, platform::IoError> read_username_line(
    std::FILE* in, bool carriage_return_only = platform::console_lines_end_with_carriage_return());
// A password line is read up to its line feed; the line feed and then a carriage return are removed.
std::expected<std::string, platform::IoError> read_password_line(std::FILE* in);

}  // namespace virovudized
