#pragma once
// The state folder: chosen from the `data` option, the location file `.zarvolocation` next to the
// executable, or the default candidates, and remembered in the location file.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "errors/errors.hpp"
#include "platform/io_error.hpp"
#include "platform/system.hpp"

namespace virovudized {

inline constexpr std::string_view kLocationFileName = ".zarvolocation";
inline constexpr std::string_view kStateDirName = ".zozevozezad";

// Where the executable and the user's profile folder are; the running process's by default.
struct SystemFolders {
  std::function<std::expected<std::filesystem::path, platform::IoError>()> executable_path = platform::executable_path;
  std::function<std::optional<std::filesystem::path>()> user_profile_folder = platform::user_profile_folder;
};

// The chosen state folder (never created here), written to the location file; InvalidStateDir when
// `data` is empty or names an existing file or a folder without a state file, when the location file
// cannot be read as text, is larger than 64 KiB, is empty or holds a NUL, or when the given or the
// remembered path cannot be looked up for another reason than that nothing is there (no access, a
// name the system cannot hold); the location file is then left as it was. Stops the program when the executable's path or a needed profile folder is
// unknown, the path is not valid Unicode, or the location file cannot be written.
std::expected<std::filesystem::path, LauncherError> resolve_state_dir(const std::optional<std::filesystem::path>& data,
                                                                      const SystemFolders& system = {});

// `.zarvolocation` in the executable's folder.
std::filesystem::path location_file_path(const SystemFolders& system = {});

// `.zozevozezad` next to the executable, then in the user profile folder.
std::vector<std::filesystem::path> default_state_dir_candidates(const SystemFolders& system = {});

}  // namespace virovudized
