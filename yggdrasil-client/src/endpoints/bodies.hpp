#pragma once
// The request bodies, written compactly in the protocol's key order.

#include <string>
#include <string_view>

namespace yggdrasil_client {

// Agent "Minecraft" version 1 and requestUser true.
std::string authenticate_req(std::string_view username, std::string_view password, std::string_view client_token);
// selectedProfile null and requestUser true.
std::string refresh_req(std::string_view access_token, std::string_view client_token);
// RegisterReq and SignoutReq.
std::string credentials_req(std::string_view username, std::string_view password);
std::string change_password_req(std::string_view username, std::string_view old_password,
                                std::string_view new_password);

}  // namespace yggdrasil_client
