/*
 * Signs out by removing the saved login from the launcher info file, and first asks the server to
 * sign out unless offline. The server needs the user name, which comes from decrypting the saved
 * login with the asked-for password, and it needs the same password too. The file is rewritten
 * only when the sign-out is done or offline, so any error or a refusal leaves the saved login in
 * place.
 */
#include "launch/signout.hpp"

#include "launch/prompts.hpp"
#include "log/log.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "yggdrasil_client/endpoints.hpp"

namespace virovudized {
namespace {

constexpr const char* target = "virovudized::launch";

// info is taken by value: the copy with its login cleared is saved, and every other field is
// written back unchanged.
std::expected<SignOutEnd, LauncherError> forget_login(const std::filesystem::path& state_dir, LauncherInfo info) {
  info.last_login.reset();
  if (auto saved = save_launcher_info(state_dir, info); !saved) return std::unexpected(saved.error());
  return SignOutEnd::Done;
}

}  // namespace

std::expected<SignOutEnd, LauncherError> run_signout(const std::filesystem::path& state_dir, const std::string& auth_server,
                                               bool offline) {
  auto loaded = load_required_launcher_info(state_dir);
  if (!loaded) return std::unexpected(loaded.error());
  LauncherInfo info = std::move(*loaded);
  // With nothing saved the command succeeds without prompting, sending a request or writing the
  // file.
  if (!info.last_login) {
    LOG_INFO(target, "Not signed in");
    return SignOutEnd::Done;
  }
  if (offline) {
    LOG_INFO(target,
             "Forgeting only local token. Other sessions are not disabled, use without --offline flag to signout all "
             "tokens");
    return forget_login(state_dir, std::move(info));
  }
  LOG_INFO(target, "Require password to disable all tokens on server. Use --offline to forget only local token");
  auto password = ask_password("Password: ");
  if (!password) return std::unexpected(LauncherError::FileErr{password.error()});
  // The user name for the server comes from the saved login, so the password must open it before
  // any request; its error ends the command with the file untouched.
  auto login = decrypt_last_login(*info.last_login, *password);
  if (!login) return std::unexpected(login.error());
  auto signed_out = yggdrasil_client::sign_out(auth_server, login->selected_profile.name, *password);
  if (!signed_out) return std::unexpected(LauncherError::RequestErr{signed_out.error()});
  // A false answer is the server's refusal: the login stays saved, and RefusedByServer is returned
  // instead of an error because the ERROR line is already logged.
  if (!*signed_out) {
    LOG_ERROR(target, "Failed to sign out, try again");
    return SignOutEnd::RefusedByServer;
  }
  LOG_INFO(target, "Signed out");
  return forget_login(state_dir, std::move(info));
}

}  // namespace virovudized
