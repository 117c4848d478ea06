#include "tempfs/tempfs.hpp"

#include <array>
#include <string>
#include <utility>

#include "names.hpp"
#include "platform/file_copy.hpp"
#include "platform/panic.hpp"
#include "platform/signals.hpp"
#include "platform/temporary.hpp"
#include "platform/system.hpp"

namespace tempfs {

using platform::IoError;

std::string detail::random_name(std::string_view prefix) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (auto filled = platform::fill_random(bytes); !filled)
    platform::panic("the system's random source failed: " + filled.error().message());
  std::string name(prefix);
  // 256 % 62 leaves a slight bias, harmless for a name that only has to be unlikely to exist.
  for (unsigned char byte : bytes) name += alphabet[byte % alphabet.size()];
  return name;
}

std::expected<Folder, IoError> new_folder() { return new_folder_in(system_temp_folder(), detail::temp_prefix); }

std::expected<Folder, IoError> new_folder_in(const std::filesystem::path& parent, std::string_view prefix) {
  // Created and remembered for removal in one step, as far as an end request can tell.
  const platform::EndRequestsHeld held;
  auto created = detail::create_with_random_name(parent, prefix, platform::create_private_folder);
  if (!created) return std::unexpected(created.error());
  const int ticket = platform::remove_when_ended(std::filesystem::absolute(*created));
  return Folder(std::move(*created), ticket);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::exchange(other.path_, {})), removal_ticket_(std::exchange(other.removal_ticket_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    removal_ticket_ = std::exchange(other.removal_ticket_, -1);
  }
  return *this;
}

Folder::~Folder() { remove(); }

std::filesystem::path Folder::detach() {
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  return std::exchange(path_, {});
}

void Folder::remove() {
  if (path_.empty()) return;
  (void)platform::remove_tree(path_);  // a folder that cannot be removed is left behind, as nothing can be done
  platform::forget_removal(std::exchange(removal_ticket_, -1));
  path_.clear();
}

}  // namespace tempfs
