/*
 * Produces the login the game starts with: a stub when offline, otherwise one from the
 * authentication server, which is then sealed with the password and saved in the state file. login
 * loads the state file first. When it holds a sealed last login, login_with_saved decrypts it and
 * refreshes its tokens. Otherwise login_without_saved authenticates and registers the user when
 * the server answers UserNotExists. Passwords and usernames come from the options or from prompts.
 */
#include "launch/login.hpp"

#include <utility>
#include <variant>

#include "codec/uuid.hpp"
#include "log/log.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "yggdrasil_client/endpoints.hpp"

namespace virovudized {
namespace {

constexpr const char* target = "virovudized::launch";
constexpr const char* password_prompt = "Password: ";

using LoginResult = std::expected<yggdrasil::LastLogin, LauncherError>;

// A login from the server together with the password that seals it.
struct ServerLogin {
  yggdrasil::LastLogin login;
  std::string password;
};

// The option wins over the prompt, and a prompt failure becomes FileErr. This is also called for
// the repeated password, so with the option set both values are equal and the match check always
// passes.
std::expected<std::string, LauncherError> password_from(const std::optional<std::string>& option,
                                                        const LoginPrompts& prompts) {
  if (option) return *option;
  auto typed = prompts.password(password_prompt);
  if (!typed) return std::unexpected(LauncherError::FileErr{typed.error()});
  return std::move(*typed);
}

// A prompt that fails ends the login as a failed file operation.
std::expected<std::string, LauncherError> typed_username(const LoginPrompts& prompts) {
  auto typed = prompts.username();
  if (!typed) return std::unexpected(LauncherError::FileErr{typed.error()});
  return std::move(*typed);
}

// Offline login: fresh random v4 UUIDs serve as access token, client token and profile id, and the
// name is `user` or "wanderling". The braces' third member is the profile, filled in afterwards.
yggdrasil::LastLogin stub_login(const std::optional<std::string>& user) {
  yggdrasil::LastLogin login{codec::new_uuid_v4(), codec::new_uuid_v4(), {}};
  login.selected_profile.id = codec::new_uuid_v4();
  login.selected_profile.name = user.value_or("wanderling");
  return login;
}

// Only a server refusal whose error field is exactly "UserNotExists" counts; a transport failure
// or any other refusal does not.
bool is_unknown_user(const LauncherError& error) {
  const auto* refused = error.get<LauncherError::YggdrasilError>();
  return refused && refused->error.error == "UserNotExists";
}

// Registers once, after the player has typed the password a second time, then authenticates again.
LoginResult register_and_authenticate(const std::string& auth_server, const std::string& username,
                                      const std::string& password, const std::optional<std::string>& password_option,
                                      const LoginPrompts& prompts) {
  LOG_INFO(target, "User is not registered, trying to register it. Repeat your password to double check.");
  auto repeated = password_from(password_option, prompts);
  if (!repeated) return std::unexpected(repeated.error());
  if (*repeated != password) return std::unexpected(LauncherError::PasswordsAreNotMatched{});
  auto registered = yggdrasil_client::register_user(auth_server, username, password);
  if (!registered) return std::unexpected(LauncherError::RequestErr{registered.error()});
  // A refusal is not reported here: the next authentication fails with the server's own reason.
  if (std::holds_alternative<std::monostate>(*registered)) LOG_INFO(target, "Registered new user {}", username);
  return yggdrasil_client::authenticate(auth_server, username, password);
}

std::expected<ServerLogin, LauncherError> login_without_saved(const std::string& auth_server,
                                                              const std::optional<std::string>& user,
                                                              const std::optional<std::string>& password_option,
                                                              const LoginPrompts& prompts) {
  LOG_INFO(target, "No previous login info");
  // The user option is used only here, when nothing is saved; after a refused refresh the name is
  // always typed.
  auto username = user ? *user : typed_username(prompts);
  if (!username) return std::unexpected(username.error());
  auto password = password_from(password_option, prompts);
  if (!password) return std::unexpected(password.error());
  auto authenticated = yggdrasil_client::authenticate(auth_server, *username, *password);
  // Registration is tried once; its authenticate result replaces the first, so its failure, or a
  // second UserNotExists, is returned as it is.
  if (!authenticated && is_unknown_user(authenticated.error()))
    authenticated = register_and_authenticate(auth_server, *username, *password, password_option, prompts);
  if (!authenticated) return std::unexpected(authenticated.error());
  return ServerLogin{std::move(*authenticated), std::move(*password)};
}

// A refused refresh falls back to authenticating under a name the player types (never the option).
LoginResult refresh_saved(const std::string& auth_server, const yggdrasil::LastLogin& saved,
                          const std::string& password, const LoginPrompts& prompts) {
  // The answer is either a server refusal or a Refresh; a transport failure is the outer error,
  // wrapped as RequestErr.
  auto answer = yggdrasil_client::refresh_login(auth_server, saved.access_token, saved.client_token);
  if (!answer) return std::unexpected(LauncherError::RequestErr{answer.error()});
  if (const auto* refused = std::get_if<yggdrasil::Error>(&*answer)) {
    LOG_INFO(target, "Failed to refresh token: {}", refused->message());
    auto username = typed_username(prompts);
    if (!username) return std::unexpected(username.error());
    // The new authentication uses the password that just decrypted the saved login, so the new
    // login is sealed with that same password.
    return yggdrasil_client::authenticate(auth_server, *username, password);
  }
  auto& refreshed = std::get<yggdrasil::Refresh>(*answer);
  // A refresh without a selected profile fails with ExpectedProfile instead of yielding a login
  // with no name.
  if (!refreshed.selected_profile) return std::unexpected(LauncherError::ExpectedProfile{});
  return yggdrasil::LastLogin{std::move(refreshed.access_token), std::move(refreshed.client_token),
                              std::move(*refreshed.selected_profile)};
}

std::expected<ServerLogin, LauncherError> login_with_saved(const std::string& auth_server, const PasswordBox& box,
                                                           const std::optional<std::string>& password_option,
                                                           const LoginPrompts& prompts) {
  LOG_INFO(target, "Found encrypted token from previous login. Require password to decrypt.");
  auto password = password_from(password_option, prompts);
  if (!password) return std::unexpected(password.error());
  auto saved = decrypt_last_login(box, *password);
  if (!saved) return std::unexpected(saved.error());
  LOG_INFO(target, "Username {}", saved->selected_profile.name);
  LOG_INFO(target, "To connect with another user, use signout command.");
  auto renewed = refresh_saved(auth_server, *saved, *password, prompts);
  if (!renewed) return std::unexpected(renewed.error());
  return ServerLogin{std::move(*renewed), std::move(*password)};
}

std::expected<void, LauncherError> seal_and_save(const std::filesystem::path& state_dir, LauncherInfo info,
                                                 const ServerLogin& obtained) {
  // `info` is taken by value, so only this copy's last_login is replaced before the whole state is
  // written back.
  auto sealed = encrypt_last_login(obtained.login, obtained.password);
  if (!sealed) return std::unexpected(sealed.error());
  info.last_login = std::move(*sealed);
  if (auto saved = save_launcher_info(state_dir, info); !saved) return std::unexpected(saved.error());
  return {};
}

}  // namespace

LoginResult login(const std::string& auth_server, const std::filesystem::path& state_dir,
                  const std::optional<std::string>& user, const std::optional<std::string>& password, bool offline,
                  const LoginPrompts& prompts) {
  // The state file is loaded even offline, so its failure stops the login before any prompt or
  // request.
  auto info = load_required_launcher_info(state_dir);
  if (!info) return std::unexpected(info.error());
  // Offline logins are neither sealed nor saved, so the stored last login stays as it was.
  if (offline) {
    LOG_INFO(target, "Using stub profile for offline startup");
    auto stub = stub_login(user);
    LOG_INFO(target, "Logged in");
    return stub;
  }
  auto obtained = info->last_login ? login_with_saved(auth_server, *info->last_login, password, prompts)
                                   : login_without_saved(auth_server, user, password, prompts);
  if (!obtained) return std::unexpected(obtained.error());
  // Saving comes before the login is returned, so a failure to seal or write the state fails the
  // whole login although the server accepted it.
  if (auto saved = seal_and_save(state_dir, std::move(*info), *obtained); !saved)
    return std::unexpected(saved.error());
  LOG_INFO(target, "Logged in");
  return std::move(obtained->login);
}

}  // namespace virovudized
