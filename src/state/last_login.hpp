#pragma once
// The last login, sealed in a password box under the player's password.

#include <expected>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "errors/errors.hpp"
#include "state/launcher_info.hpp"
#include "yggdrasil/profile.hpp"

namespace virovudized {

// Seals the login's TOML text with a fresh salt and nonce; SealError when the key derivation fails.
std::expected<PasswordBox, LauncherInfoError> encrypt_last_login(const yggdrasil::LastLogin& login,
                                                                 std::string_view password);

// UnSealError for a box that cannot be opened (a wrong password reads "incorrect password or
// corrupted box"); EncryptDecodeError / DecodingError when the opened text is not UTF-8 / not a login.
std::expected<yggdrasil::LastLogin, LauncherInfoError> decrypt_last_login(const PasswordBox& box,
                                                                          std::string_view password);

// The opened text into a login; DecodingError with the reader's message.
std::expected<yggdrasil::LastLogin, LauncherInfoError> read_last_login_toml(std::string_view text);

enum class LastLoginKey { AccessToken, ClientToken, SelectedProfile, Ignored };
LastLoginKey match_last_login_key(std::string_view key);

// The `selectedProfile` value; `key_path` places errors ("selectedProfile").
std::expected<yggdrasil::UserProfile, std::string> read_user_profile_toml(const toml::node& value,
                                                                         std::string_view key_path);

// The text that is sealed: the two tokens, an empty line, then [selectedProfile] with its present keys.
std::string last_login_toml(const yggdrasil::LastLogin& login);

}  // namespace virovudized
