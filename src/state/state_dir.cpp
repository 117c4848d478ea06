#include "state/state_dir.hpp"

#include <fmt/format.h>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "log/log.hpp"
#include "platform/file_names.hpp"
#include "platform/panic.hpp"
#include "platform/text.hpp"
#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "state/file_io.hpp"
#include "state/launcher_info.hpp"

namespace virovudized {
namespace {

constexpr const char* kTarget = "virovudized::state";
// A path, not a document: far more than any folder name needs.
constexpr std::size_t kMaxLocationFileBytes = 64 * 1024;
namespace fs = std::filesystem;

fs::path executable_folder(const SystemFolders& system) {
  auto path = system.executable_path();
  if (!path) platform::panic("could not get the executable's own path: " + path.error().debug());
  return path->parent_path();
}

std::unexpected<LauncherError> invalid_state_dir(std::string text) {
  return std::unexpected(LauncherError(LauncherError::InvalidStateDir{std::move(text)}));
}

std::string unreachable_text(const fs::path& path, const platform::IoError& error) {
  return fmt::format("Path {} cannot be looked up: {}", codec::plain_path(path), error.message());
}

// What stands at a path of `data`; a path the system cannot look at (no access, a name it cannot
// hold) is refused at once, before a download that could never be installed there.
std::expected<fs::file_type, LauncherError> given_entry_type(const fs::path& path) {
  auto type = platform::looked_up_type(path);
  if (type) return *type;
  const std::string text = unreachable_text(path, type.error());
  LOG_ERROR(kTarget, "{}", text);
  return invalid_state_dir(text);
}

// `data` as given: chosen when it does not exist or is a folder that holds a state file.
std::expected<fs::path, LauncherError> check_given_dir(const fs::path& data) {
  if (data.empty()) return invalid_state_dir("the state folder given with --data is empty");
  const auto type = given_entry_type(data);
  if (!type) return std::unexpected(type.error());
  if (*type == fs::file_type::not_found) return data;
  const std::string shown = codec::plain_path(data);
  if (*type != fs::file_type::directory) {
    LOG_ERROR(kTarget, "Path {} is a existing file!", shown);
    return invalid_state_dir(fmt::format("Path {} is a existing file!", shown));
  }
  const auto state_file = given_entry_type(data / kStateFileName);
  if (!state_file) return std::unexpected(state_file.error());
  if (*state_file != fs::file_type::regular) {
    LOG_ERROR(kTarget, "Path {} is existing dir without {} file! Aborting", shown, kStateFileName);
    return invalid_state_dir(fmt::format("Path {} is existing dir without {} file!", shown, kStateFileName));
  }
  LOG_INFO(kTarget, "Found existing state dir at {}", shown);
  return data;
}

// Windows drops the blanks and dots that end the last name of a path but keeps them inside a
// longer one, so "C:\Games\Pack " would name the folder Pack and its files lie in "Pack ": such a
// path is refused before anything is made or downloaded for it.
bool drops_a_name_end(const fs::path& path) {
  for (const fs::path& name : path.relative_path()) {
    const std::string component = platform::utf8_of(name);
    if (component != "." && component != ".." && platform::system_drops_end_of(component)) return true;
  }
  return false;
}

std::unexpected<LauncherError> dropped_name_end(const fs::path& path) {
  std::string text = fmt::format("Path {} has a name that ends in a blank or a dot, which Windows drops: give it "
                                 "without them", codec::quoted_path(path));
  LOG_ERROR(kTarget, "{}", text);
  return invalid_state_dir(std::move(text));
}

std::unexpected<LauncherError> invalid_location_file(const fs::path& location_file, std::string_view reason) {
  return invalid_state_dir(fmt::format("location file {} {} (give the state folder with --data to rewrite it)",
                                       codec::quoted_path(location_file), reason));
}

// The path the location file holds, exactly as written (a trailing line break included).
std::expected<fs::path, LauncherError> read_location_file(const fs::path& location_file) {
  auto text = platform::read_file_up_to(location_file, kMaxLocationFileBytes);
  if (!text) return invalid_location_file(location_file, "cannot be read: " + text.error().message());
  if (!*text) return invalid_location_file(location_file, fmt::format("is larger than {} bytes", kMaxLocationFileBytes));
  if (auto utf8 = codec::validate_utf8(**text); !utf8)
    return invalid_location_file(location_file, "is not UTF-8 text: " + utf8.error().message());
  if ((*text)->empty()) return invalid_location_file(location_file, "is empty");
  if ((*text)->find('\0') != std::string::npos) return invalid_location_file(location_file, "holds a NUL character");
  fs::path chosen = platform::path_from_utf8(**text);
  // A missing folder is fine (the first install makes it); one the system cannot look at is not.
  if (auto type = platform::looked_up_type(chosen); !type)
    return invalid_location_file(location_file, fmt::format("names {}, which cannot be looked up: {}",
                                                            codec::quoted_path(chosen), type.error().message()));
  const std::string shown = codec::quoted_path(location_file);
  LOG_INFO(kTarget, "Detected state dir from {}: {}", shown, codec::quoted_path(chosen));
  return chosen;
}

fs::path first_existing_candidate(const SystemFolders& system) {
  const auto candidates = default_state_dir_candidates(system);
  for (const auto& candidate : candidates) {
    if (entry_status(candidate)) {
      LOG_INFO(kTarget, "Found existing state dir at {}", codec::quoted_path(candidate));
      return candidate;
    }
  }
  return candidates.front();
}

void remember(const fs::path& location_file, const fs::path& chosen) {
  LOG_INFO(kTarget, "Writing state dir to {}", codec::quoted_path(location_file));
  const std::string text = platform::utf8_of(chosen);
  if (!codec::is_utf8(text)) platform::panic("the state path has no Unicode text: " + codec::quoted_path(chosen));
  if (auto written = platform::replace_file(location_file, text, platform::FileAccess::Default); !written)
    platform::panic(fmt::format("could not write the location file {}: {}", codec::quoted_path(location_file),
                                written.error().debug()));
}

}  // namespace

fs::path location_file_path(const SystemFolders& system) { return executable_folder(system) / kLocationFileName; }

std::vector<fs::path> default_state_dir_candidates(const SystemFolders& system) {
  auto profile = system.user_profile_folder();
  if (!profile) platform::panic("the user profile folder is not known");
  return {executable_folder(system) / kStateDirName, *profile / kStateDirName};
}

std::expected<fs::path, LauncherError> resolve_state_dir(const std::optional<fs::path>& data,
                                                         const SystemFolders& system) {
  const fs::path location_file = location_file_path(system);
  std::expected<fs::path, LauncherError> chosen = [&]() -> std::expected<fs::path, LauncherError> {
    if (data) {
      if (drops_a_name_end(*data)) return dropped_name_end(*data);
      return check_given_dir(*data);
    }
    if (entry_status(location_file)) {
      auto remembered = read_location_file(location_file);
      if (remembered && drops_a_name_end(*remembered)) return dropped_name_end(*remembered);
      return remembered;
    }
    return first_existing_candidate(system);
  }();
  if (chosen) remember(location_file, *chosen);
  return chosen;
}

}  // namespace virovudized
