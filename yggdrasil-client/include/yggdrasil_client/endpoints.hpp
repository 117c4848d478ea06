#pragma once
// The six exchanges with the authentication server. Each builds its own HTTP client for one
// request; the URL is the base text, "/" and the path, joined unchanged (a base ending in "/" gives
// "//"). Answers are read from the body whatever the status, except signout's; a body that is not
// the expected answer fails as the HTTP client's decoding error with the reading failure's text.
// An HTTP exchange needs a live runtime::Runtime.

#include <expected>
#include <string_view>

#include "errors/errors.hpp"
#include "http/error.hpp"
#include "yggdrasil/answers.hpp"
#include "yggdrasil/meta.hpp"
#include "yggdrasil/profile.hpp"

namespace yggdrasil_client {

// Sends a fresh client token; the login holds the tokens and the profile the server answered with.
// Fails with RequestErr, YggdrasilError, or ExpectedProfile when the answer selects no profile.
std::expected<yggdrasil::LastLogin, virovudized::LauncherError> authenticate(std::string_view base,
                                                                              std::string_view username,
                                                                              std::string_view password);

std::expected<yggdrasil::RefreshResp, http::Error> refresh_login(std::string_view base, std::string_view access_token,
                                                                 std::string_view client_token);

std::expected<yggdrasil::RegisterResp, http::Error> register_user(std::string_view base, std::string_view username,
                                                                  std::string_view password);

// True for a status from 200 to 299; the body is not read.
std::expected<bool, http::Error> sign_out(std::string_view base, std::string_view username,
                                          std::string_view password);

std::expected<yggdrasil::ChangePassword, http::Error> change_password(std::string_view base,
                                                                      std::string_view username,
                                                                      std::string_view old_password,
                                                                      std::string_view new_password);

// GET on the base text itself.
std::expected<yggdrasil::MetaPayload, http::Error> fetch_metadata(std::string_view base);

}  // namespace yggdrasil_client
