#pragma once
// What the launcher asks of the operating system about itself and its user.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.hpp"

namespace platform {

// The command line's words, the program's name first: `argv` as given on POSIX; on Windows the
// process command line (GetCommandLineW) split by the Windows rules. Words that are not valid
// Unicode keep a form no UTF-8 check accepts. Without any word, the executable's own path alone.
std::vector<std::string> command_line_words(int argc, char** argv);

// The standard streams pass bytes unchanged (on Windows: binary mode, so a line ends in a line feed
// alone and a typed carriage return reaches the reader).
void prepare_standard_streams();

// The running executable's own full path.
std::expected<std::filesystem::path, IoError> executable_path();

// The user's profile (home) folder: $HOME, else the password database's entry (on Windows the
// known folder FOLDERID_Profile); absent when there is none.
std::optional<std::filesystem::path> user_profile_folder();

// The logical processors the process may run on (on POSIX its affinity mask); at least 1.
unsigned processor_count();

enum class Stream { Input = 0, Output = 1, Error = 2 };
bool is_terminal(Stream stream);
// The terminal's width in columns (the console window's on Windows); absent when it is no terminal.
std::optional<std::size_t> terminal_width(Stream stream);

// Fills `bytes` from the operating system's random source.
std::expected<void, IoError> fill_random(std::span<unsigned char> bytes);

// The system the program is built for as download links name it: "linux", "windows" or "macos";
// empty for any other.
std::string_view system_name();

// The environment variable's value, absent when unset.
std::optional<std::string> environment_variable(const char* name);

}  // namespace platform
