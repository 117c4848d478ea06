#pragma once
// The account records of the authentication server's answers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "yggdrasil/profile.hpp"

namespace yggdrasil {

// One property as the server sends it.
struct RawProperty {
  std::string name;
  std::string value;
  bool operator==(const RawProperty&) const = default;
};

// A property after classification by its name.
struct UserProperty {
  struct PreferredLanguage {
    std::string value;
    bool operator==(const PreferredLanguage&) const = default;
  };
  struct TwitchAccessToken {
    std::string value;
    bool operator==(const TwitchAccessToken&) const = default;
  };
  struct Other {
    std::string name;
    std::string value;
    bool operator==(const Other&) const = default;
  };
  std::variant<PreferredLanguage, TwitchAccessToken, Other> kind;
  bool operator==(const UserProperty&) const = default;
};

// "preferredLanguage" and "twitch_access_token" (exactly) keep only the value; any other name is Other.
UserProperty classify_property(RawProperty raw);

struct User {
  std::string id;
  std::optional<std::string> email{};
  std::optional<std::string> username{};
  std::optional<std::string> register_ip{};
  std::optional<std::string> migrated_from{};
  std::optional<std::uint64_t> migrated_at{};
  std::optional<std::uint64_t> registered_at{};
  std::optional<std::uint64_t> password_changed_at{};
  std::optional<std::int64_t> date_of_birth{};
  std::optional<bool> suspended{};
  std::optional<bool> blocked{};
  std::optional<bool> secured{};
  std::optional<bool> migrated{};
  std::optional<bool> email_verified{};
  std::optional<bool> legacy_user{};
  std::optional<bool> verified_by_parent{};
  std::optional<std::vector<UserProperty>> properties{};
  bool operator==(const User&) const = default;
};

// Success shape of the authenticate answer.
struct Authenticate {
  std::string access_token;
  std::string client_token;
  std::optional<std::vector<UserProfile>> available_profiles{};
  std::optional<UserProfile> selected_profile{};
  std::optional<User> user{};
  bool operator==(const Authenticate&) const = default;
};

// Success shape of the refresh answer.
struct Refresh {
  std::string access_token;
  std::string client_token;
  std::optional<UserProfile> selected_profile{};
  std::optional<User> user{};
  bool operator==(const Refresh&) const = default;
};

}  // namespace yggdrasil
