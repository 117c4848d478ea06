/*
 * Builds each request body as compact JSON text with json::Writer, writing keys in a fixed order.
 * Every function uses a fresh writer and opens and closes its objects in pairs before take() hands
 * back the text.
 */
#include "endpoints/bodies.hpp"

#include "json/writer.hpp"

namespace yggdrasil_client {
namespace {

// Writes a key followed by a string value; key and value must stay in this order for the writer to
// pair them.
void member(json::Writer& out, std::string_view key, std::string_view text) {
  out.key(key);
  out.string(text);
}

}  // namespace

std::string authenticate_req(std::string_view username, std::string_view password, std::string_view client_token) {
  json::Writer out;
  out.begin_object();
  out.key("agent");
  // The nested agent object must be closed before the next top-level key is written.
  out.begin_object();
  member(out, "name", "Minecraft");
  out.key("version");
  out.number(1);
  out.end_object();
  member(out, "username", username);
  member(out, "password", password);
  member(out, "clientToken", client_token);
  out.key("requestUser");
  out.boolean(true);
  out.end_object();
  return out.take();
}

std::string refresh_req(std::string_view access_token, std::string_view client_token) {
  json::Writer out;
  out.begin_object();
  member(out, "accessToken", access_token);
  member(out, "clientToken", client_token);
  out.key("selectedProfile");
  // An explicit null, not a missing key.
  out.null();
  out.key("requestUser");
  out.boolean(true);
  out.end_object();
  return out.take();
}

// Used for both the register and the signout bodies.
std::string credentials_req(std::string_view username, std::string_view password) {
  json::Writer out;
  out.begin_object();
  member(out, "username", username);
  member(out, "password", password);
  out.end_object();
  return out.take();
}

std::string change_password_req(std::string_view username, std::string_view old_password,
                                std::string_view new_password) {
  json::Writer out;
  out.begin_object();
  member(out, "username", username);
  member(out, "oldPassword", old_password);
  member(out, "newPassword", new_password);
  out.end_object();
  return out.take();
}

}  // namespace yggdrasil_client
