#pragma once
// What the launcher asks of the operating system about itself and its user.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/io_error.hpp"

namespace platform {

// The running executable's own full path.
std::expected<std::filesystem::path, IoError> executable_path();

// The user's profile (home) folder: $HOME, else the password database's entry; absent when neither.
std::optional<std::filesystem::path> user_profile_folder();

// Logical processors; at least 1.
unsigned processor_count();

enum class Stream { Input = 0, Output = 1, Error = 2 };
bool is_terminal(Stream stream);

// Fills `bytes` from the operating system's random source.
std::expected<void, IoError> fill_random(std::span<unsigned char> bytes);

// The environment variable's value, absent when unset.
std::optional<std::string> environment_variable(const char* name);

}  // namespace platform
