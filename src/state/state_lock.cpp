#include "state/state_lock.hpp"

#include "codec/quote.hpp"
#include "log/log.hpp"
#include "platform/file_system.hpp"

namespace virovudized {

namespace fs = std::filesystem;

std::optional<fs::path> state_lock_path(const fs::path& state_dir) {
  std::error_code error;
  fs::path folder = fs::absolute(state_dir, error);
  if (error) return std::nullopt;
  // Two runs that name one folder differently still meet at one lock file. The folder need not
  // exist yet; asked through the platform, which reaches long paths on Windows too.
  if (auto resolved = platform::canonical_path(folder)) folder = std::move(*resolved);
  else if (auto parent = platform::canonical_path(folder.parent_path()); parent && folder.has_filename())
    folder = *parent / folder.filename();
  else folder = folder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // "/games/state/"
  if (!folder.has_filename() || folder == folder.root_path()) return std::nullopt;
  // A hidden folder's name already starts with the dot that hides the lock file.
  const bool hidden = folder.filename().native().front() == '.';
  fs::path name = hidden ? fs::path() : fs::path(".");
  name += folder.filename();
  name += ".lock";
  return folder.parent_path() / name;
}

std::expected<platform::FileLock, LauncherError> lock_state_dir(const fs::path& state_dir) {
  const auto lock_path = state_lock_path(state_dir);
  if (!lock_path)
    return std::unexpected(LauncherError::InvalidStateDir{"Path " + codec::plain_path(state_dir) +
                                                          " has no parent folder to hold its lock file"});
  const auto cannot_lock = [&](const platform::IoError& error) {
    return std::unexpected(LauncherError::FileErr{
        platform::IoError::custom(error.kind(), "Cannot lock " + codec::quoted_path(*lock_path) + ": " + error.message())});
  };
  if (auto made = platform::create_folders(lock_path->parent_path()); !made) return cannot_lock(made.error());
  auto lock = platform::lock_file(*lock_path, [&] {
    LOG_INFO("virovudized::state", "Waiting for another launcher run to finish with {}", codec::quoted_path(state_dir));
  });
  if (!lock) return cannot_lock(lock.error());
  return std::move(*lock);
}

}  // namespace virovudized
