/*
 * Calls the authentication server's endpoints. Each one builds a JSON body, sends it through post
 * from frame.hpp, and decodes the answer with the matching reader. sign_out and fetch_metadata
 * call the HTTP client directly: sign_out looks only at the status, and fetch_metadata uses GET on
 * the base text and records whether the answer came over TLS. authenticate goes further and turns
 * the decoded answer into a LastLogin, reporting failures as LauncherError values instead of
 * http::Error.
 */
#include "yggdrasil_client/endpoints.hpp"

#include "codec/uuid.hpp"
#include "endpoints/bodies.hpp"
#include "endpoints/frame.hpp"

namespace yggdrasil_client {
namespace {

using virovudized::LauncherError;

// A server error answer becomes YggdrasilError, and a success without a selected profile becomes
// ExpectedProfile. Otherwise the two tokens and the profile are moved into the login, and
// available_profiles and user are dropped.
std::expected<yggdrasil::LastLogin, LauncherError> login_of(yggdrasil::AuthenticateResp answer) {
  if (auto* error = std::get_if<yggdrasil::Error>(&answer))
    return std::unexpected(LauncherError::YggdrasilError{std::move(*error)});
  auto& granted = std::get<yggdrasil::Authenticate>(answer);
  if (!granted.selected_profile) return std::unexpected(LauncherError::ExpectedProfile{});
  return yggdrasil::LastLogin{std::move(granted.access_token), std::move(granted.client_token),
                              std::move(*granted.selected_profile)};
}

}  // namespace

std::expected<yggdrasil::LastLogin, LauncherError> authenticate(std::string_view base, std::string_view username,
                                                                std::string_view password) {
  // A new version-4 UUID is sent as the client token on every call, so no token is reused between
  // logins.
  auto answer = post(base, "authserver/authenticate", authenticate_req(username, password, codec::new_uuid_v4()),
                     yggdrasil::read_authenticate_resp);
  // Transport failures and undecodable answers alike are wrapped in RequestErr.
  if (!answer) return std::unexpected(LauncherError::RequestErr{std::move(answer.error())});
  return login_of(std::move(*answer));
}

std::expected<yggdrasil::RefreshResp, http::Error> refresh_login(std::string_view base, std::string_view access_token,
                                                                 std::string_view client_token) {
  return post(base, "authserver/refresh", refresh_req(access_token, client_token), yggdrasil::read_refresh_resp);
}

std::expected<yggdrasil::RegisterResp, http::Error> register_user(std::string_view base, std::string_view username,
                                                                  std::string_view password) {
  return post(base, "authserver/register", credentials_req(username, password), yggdrasil::read_register_resp);
}

std::expected<bool, http::Error> sign_out(std::string_view base, std::string_view username,
                                          std::string_view password) {
  // Only the head is awaited; dropping the stream leaves the body unread.
  auto answer = http::open(
      http::Request::post_json(endpoint_url(base, "authserver/signout"), credentials_req(username, password)));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return answer->status() >= 200 && answer->status() <= 299;
}

std::expected<yggdrasil::ChangePassword, http::Error> change_password(std::string_view base,
                                                                      std::string_view username,
                                                                      std::string_view old_password,
                                                                      std::string_view new_password) {
  return post(base, "authserver/change-password", change_password_req(username, old_password, new_password),
              yggdrasil::read_change_password);
}

std::expected<yggdrasil::MetaPayload, http::Error> fetch_metadata(std::string_view base) {
  // The base text is the whole URL here; nothing is appended to it.
  auto response = http::fetch(http::Request::get(std::string(base)));
  if (!response) return std::unexpected(std::move(response.error()));
  auto payload = yggdrasil::read_meta_payload(response->body);
  if (!payload) return std::unexpected(decoding_failure(payload.error()));
  // The flag comes from the response, not from the body, so it is set after decoding.
  payload->came_over_tls = response->over_tls;
  return std::move(*payload);
}

}  // namespace yggdrasil_client
