#pragma once
// The game profile and the login the launcher keeps between runs.

#include <cstdint>
#include <optional>
#include <string>

namespace yggdrasil {

struct UserProfile {
  std::optional<std::string> agent{};
  std::string id;
  std::string name;
  std::optional<std::string> user_id{};
  std::optional<std::uint64_t> created_at{};
  std::optional<bool> legacy_profile{};
  std::optional<bool> suspended{};
  std::optional<bool> paid{};
  std::optional<bool> migrated{};
  std::optional<bool> legacy{};
  bool operator==(const UserProfile&) const = default;
};

// A login obtained from the server: what a refresh needs and what the game receives.
struct LastLogin {
  std::string access_token;
  std::string client_token;
  UserProfile selected_profile;
  bool operator==(const LastLogin&) const = default;
};

}  // namespace yggdrasil
