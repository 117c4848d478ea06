#pragma once
// The state file `.virovudized` in the state folder: the installed client version and the sealed
// last login, as TOML.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "errors/errors.hpp"
#include "pwbox/box.hpp"
#include "semver/version.hpp"

namespace virovudized {

inline constexpr std::string_view kStateFileName = ".virovudized";

// The sealed last login as `lastLogin` stores it.
using PasswordBox = pwbox::Box;

struct LauncherInfo {
  semver::Version client;
  std::optional<PasswordBox> last_login;  // absent when nobody is signed in
  // The client versions compare as versions do: without their build identifiers.
  bool operator==(const LauncherInfo&) const = default;
};

// FileError when the file cannot be read; DecodingError when it is larger than 1 MiB, not UTF-8 or
// not a LauncherInfo.
std::expected<LauncherInfo, LauncherInfoError> read_launcher_info(const std::filesystem::path& state_file);

// Replaces the file as a whole (a failure midway leaves the old one), readable by its owner alone
// since it holds the sealed login; FileError on failure.
std::expected<void, LauncherInfoError> write_launcher_info(const std::filesystem::path& state_file,
                                                           const LauncherInfo& info);

// None when the state folder or its state file does not exist; NotDir when the folder is a file.
std::expected<std::optional<LauncherInfo>, LauncherInfoError> load_launcher_info(const std::filesystem::path& state_dir);

// The state of a command that needs one: ExpectedVersionInfo with the folder's path when there is
// no state file (a path that is not valid Unicode stops the program).
std::expected<LauncherInfo, LauncherError> load_required_launcher_info(const std::filesystem::path& state_dir);

// NotDir unless the state folder exists as a folder; it is never created here.
std::expected<void, LauncherInfoError> save_launcher_info(const std::filesystem::path& state_dir,
                                                          const LauncherInfo& info);

enum class LauncherInfoKey { Client, LastLogin, Ignored };
LauncherInfoKey match_launcher_info_key(std::string_view key);

// The `client` value: a TOML string holding a semantic version; else the reading error's text.
std::expected<semver::Version, std::string> parse_client_version(const toml::node& value);

}  // namespace virovudized
