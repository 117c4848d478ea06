/*
 * Creates the temporary folders and keeps their removal in step with ownership. new_folder_in
 * makes a private folder under a random name and registers it for removal when an end request
 * stops the program. new_folder also marks the folder as this run's, so that
 * remove_abandoned_folders can later recognise it. Folder removes its folder on destruction or
 * move assignment and cancels that registration, while detach cancels the registration and hands
 * the path out instead. An empty path_ means there is nothing left to remove.
 */
#include "tempfs/tempfs.hpp"

#include <string>
#include <utility>
#include <vector>

#include "names.hpp"
#include "owner_mark.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_system.hpp"
#include "platform/panic.hpp"
#include "platform/signals.hpp"
#include "platform/temporary.hpp"
#include "platform/system.hpp"

namespace tempfs {

using platform::IoError;

std::expected<Folder, IoError> new_folder() {
  auto folder = new_folder_in(system_temp_folder(), detail::temp_prefix);
  if (!folder) return folder;
  auto marked = detail::mark_as_this_runs(folder->path());
  if (!marked) return std::unexpected(marked.error());
  // False here means the system cannot name runs; the folder is still returned, unmarked, and is
  // later removed by a plain remove_tree.
  folder->marked_ = *marked;
  return folder;
}

void remove_abandoned_folders() {
  const std::filesystem::path temp = system_temp_folder();
  const auto items = platform::folder_items(temp);
  if (!items) return;
  std::vector<std::filesystem::path> abandoned;
  for (const auto& item : *items) {
    const std::filesystem::path path = temp / item.name;
    // Only names in the random form with the shared prefix are checked, and of those only folders
    // whose mark names an ended run are removed.
    if (platform::is_random_name(platform::utf8_of(item.name), detail::temp_prefix) && detail::is_abandoned(path))
      abandoned.push_back(path);
  }
  for (const auto& folder : abandoned) detail::remove_marked(folder);
}

std::expected<Folder, IoError> new_folder_in(const std::filesystem::path& parent, std::string_view prefix) {
  // Created and remembered for removal in one step, as far as an end request can tell.
  const platform::EndRequestsHeld held;
  auto created = detail::create_with_random_name(parent, prefix, platform::create_private_folder);
  if (!created) return std::unexpected(created.error());
  Folder folder(std::move(*created), -1);  // owned at once, so that a throw below removes it
  // The absolute path keeps the removal on an end request independent of whatever the current
  // folder is by then.
  folder.removal_ticket_ = platform::remove_when_ended(std::filesystem::absolute(folder.path_));
  return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      removal_ticket_(std::exchange(other.removal_ticket_, -1)),
      marked_(std::exchange(other.marked_, false)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    // Removes this handle's own folder before taking over the other's.
    remove();
    path_ = std::exchange(other.path_, {});
    removal_ticket_ = std::exchange(other.removal_ticket_, -1);
    marked_ = std::exchange(other.marked_, false);
  }
  return *this;
}

Folder::~Folder() { remove(); }

std::expected<std::filesystem::path, IoError> Folder::detach() {
  if (marked_) {
    // An error returns before the registration is forgotten, so the removal on an end request
    // still covers the folder.
    if (auto unmarked = detail::unmark(path_); !unmarked) return std::unexpected(unmarked.error());
    marked_ = false;
  }
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  return std::exchange(path_, {});
}

void Folder::remove() {
  if (path_.empty()) return;
  // A folder that cannot be removed is left behind, as nothing can be done.
  if (marked_) detail::remove_marked(path_);
  else (void)platform::remove_tree(path_);
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  // With path_ cleared, a later remove, such as the one from the destructor after a move
  // assignment, does nothing.
  path_.clear();
  marked_ = false;
}

}  // namespace tempfs
