#pragma once
// The server's answers of two shapes: the success shape, tried first, or the error record.
// A body that is no JSON value fails with the reader's message and position, one that fits neither
// shape with "data did not match any variant of untagged enum {name}", and anything but whitespace
// after a fitting value with "trailing characters" and its position.

#include <expected>
#include <string_view>
#include <variant>

#include "json/error.hpp"
#include "yggdrasil/account.hpp"
#include "yggdrasil/error.hpp"

namespace yggdrasil {

using AuthenticateResp = std::variant<Authenticate, Error>;
using RefreshResp = std::variant<Refresh, Error>;
// std::monostate: the body was the JSON value null.
using RegisterResp = std::variant<std::monostate, Error>;
using ChangePassword = std::variant<std::monostate, Error>;

std::expected<AuthenticateResp, json::Error> read_authenticate_resp(std::string_view body);
std::expected<RefreshResp, json::Error> read_refresh_resp(std::string_view body);
std::expected<RegisterResp, json::Error> read_register_resp(std::string_view body);
std::expected<ChangePassword, json::Error> read_change_password(std::string_view body);

}  // namespace yggdrasil
