/*
 * Converts a last login to and from a small TOML text and seals or opens that text in a password
 * box. Reading walks each table's keys and hands known keys to typed readers, skipping the rest.
 * It then checks that the required keys were seen. Writing emits the two tokens, then a
 * [selectedProfile] table with id, name and whichever optional fields are present. Encryption
 * serializes, seals and wipes the plaintext; decryption opens the box, checks UTF-8 and parses.
 */
#include "state/last_login.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include "codec/utf8.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"

namespace virovudized {
namespace {

using namespace tomlio;
using yggdrasil::LastLogin;
using yggdrasil::UserProfile;

// Reads `value` into `out` with `reader`, placing a failure at `path`.
template <class T, class Reader>
Read<std::monostate> read_into(const toml::node& value, std::string_view path, Reader reader, T& out) {
  // `out` is assigned only on success, so a failing key leaves it unchanged. The error is wrapped
  // by located with `path` and the node.
  auto read = reader(value);
  if (!read) return std::unexpected(located(read.error(), path, value));
  out = std::move(*read);
  return std::monostate{};
}

Read<std::monostate> read_profile_key(std::string_view key, const toml::node& value, std::string_view path,
                                      UserProfile& profile) {
  // Unknown profile keys are accepted and skipped. A known key of the wrong TOML type fails at the
  // path joined from `path` and the key, for example selectedProfile with createdAt holding a
  // string.
  const std::string at = join_key(path, key);
  if (key == "agent") return read_into(value, at, read_string, profile.agent);
  if (key == "id") return read_into(value, at, read_string, profile.id);
  if (key == "name") return read_into(value, at, read_string, profile.name);
  if (key == "userId") return read_into(value, at, read_string, profile.user_id);
  if (key == "createdAt") return read_into(value, at, read_u64, profile.created_at);
  if (key == "legacyProfile") return read_into(value, at, read_bool, profile.legacy_profile);
  if (key == "suspended") return read_into(value, at, read_bool, profile.suspended);
  if (key == "paid") return read_into(value, at, read_bool, profile.paid);
  if (key == "migrated") return read_into(value, at, read_bool, profile.migrated);
  if (key == "legacy") return read_into(value, at, read_bool, profile.legacy);
  return std::monostate{};
}

Read<std::monostate> read_login_key(LastLoginKey key, const toml::node& value, LastLogin& login) {
  switch (key) {
    case LastLoginKey::AccessToken: return read_into(value, "accessToken", read_string, login.access_token);
    case LastLoginKey::ClientToken: return read_into(value, "clientToken", read_string, login.client_token);
    case LastLoginKey::SelectedProfile: {
      // The profile reader checks for a table and locates its own errors, so its error passes
      // through unchanged.
      auto profile = read_user_profile_toml(value, "selectedProfile");
      if (!profile) return std::unexpected(profile.error());
      login.selected_profile = std::move(*profile);
      return std::monostate{};
    }
    case LastLoginKey::Ignored: break;
  }
  return std::monostate{};
}

Read<LastLogin> read_last_login(const toml::table& root) {
  LastLogin login;
  // There is one flag per required key, indexed by enum value: AccessToken 0, ClientToken 1,
  // SelectedProfile 2. Ignored keys are skipped before indexing, so no index past 2 is written.
  bool seen[3] = {};
  for (const auto& [key, value] : root) {
    const LastLoginKey which = match_last_login_key(key.str());
    if (which == LastLoginKey::Ignored) continue;
    if (auto read = read_login_key(which, value, login); !read) return std::unexpected(read.error());
    seen[static_cast<int>(which)] = true;
  }
  static constexpr std::string_view names[] = {"accessToken", "clientToken", "selectedProfile"};
  // Missing keys are reported in the fixed order accessToken, clientToken, selectedProfile. A
  // document holding only selectedProfile therefore fails on accessToken.
  for (int i = 0; i < 3; ++i)
    if (!seen[i]) return std::unexpected(missing_field(names[i]));
  return login;
}

// `value` must already be TOML text, such as a quoted string, a number or a bool, since it is
// inserted as it is.
void append_line(std::string& out, std::string_view key, const std::string& value) {
  out += fmt::format("{} = {}\n", key, value);
}
template <class T, class Format>
void append_optional(std::string& out, std::string_view key, const std::optional<T>& value, Format format) {
  if (value) append_line(out, key, format(*value));
}
std::string bool_text(bool value) { return value ? "true" : "false"; }
std::string decimal(std::uint64_t value) { return fmt::format("{}", value); }

// Zeroes a text's bytes before it is released.
struct WipeOnExit {
  std::string& text;
  // Runs on every exit from the enclosing scope, including the failure return after sealing.
  ~WipeOnExit() { sodium_memzero(text.data(), text.size()); }
};

}  // namespace

LastLoginKey match_last_login_key(std::string_view key) {
  if (key == "accessToken") return LastLoginKey::AccessToken;
  if (key == "clientToken") return LastLoginKey::ClientToken;
  if (key == "selectedProfile") return LastLoginKey::SelectedProfile;
  return LastLoginKey::Ignored;
}

std::expected<UserProfile, std::string> read_user_profile_toml(const toml::node& value, std::string_view key_path) {
  const auto* table = value.as_table();
  // Anything but a table fails with an invalid-type error naming struct UserProfile at `key_path`.
  if (!table) return std::unexpected(located(invalid_type(value, "struct UserProfile"), key_path, value));
  UserProfile profile;
  bool has_id = false, has_name = false;
  for (const auto& [key, field] : *table) {
    auto read = read_profile_key(key.str(), field, key_path, profile);
    if (!read) return std::unexpected(read.error());
    // The flags are set only after the key's read succeeds. id and name are the only profile keys
    // that must be present.
    has_id |= key.str() == "id";
    has_name |= key.str() == "name";
  }
  if (!has_id) return std::unexpected(located(missing_field("id"), key_path, value));
  if (!has_name) return std::unexpected(located(missing_field("name"), key_path, value));
  return profile;
}

std::expected<LastLogin, LauncherInfoError> read_last_login_toml(std::string_view text) {
  // Both a parse failure and a missing or mistyped key become a DecodingError holding the reader's
  // message.
  const auto fail = [](std::string message) {
    return std::unexpected(LauncherInfoError(LauncherInfoError::DecodingError{TomlError{std::move(message)}}));
  };
  auto document = parse_document(text);
  if (!document) return fail(document.error());
  auto login = read_last_login(*document);
  if (!login) return fail(login.error());
  return std::move(*login);
}

// Keys are written in a fixed order, and optional fields only when present. Every key written is
// one that read_login_key or read_profile_key reads back.
std::string last_login_toml(const LastLogin& login) {
  const UserProfile& profile = login.selected_profile;
  std::string out;
  append_line(out, "accessToken", basic_string(login.access_token));
  append_line(out, "clientToken", basic_string(login.client_token));
  out += "\n[selectedProfile]\n";
  append_optional(out, "agent", profile.agent, basic_string);
  append_line(out, "id", basic_string(profile.id));
  append_line(out, "name", basic_string(profile.name));
  append_optional(out, "userId", profile.user_id, basic_string);
  append_optional(out, "createdAt", profile.created_at, decimal);
  append_optional(out, "legacyProfile", profile.legacy_profile, bool_text);
  append_optional(out, "suspended", profile.suspended, bool_text);
  append_optional(out, "paid", profile.paid, bool_text);
  append_optional(out, "migrated", profile.migrated, bool_text);
  append_optional(out, "legacy", profile.legacy, bool_text);
  return out;
}

std::expected<PasswordBox, LauncherInfoError> encrypt_last_login(const LastLogin& login, std::string_view password) {
  std::string plaintext = last_login_toml(login);
  // Declared right after the text, so the plaintext is wiped whether sealing succeeds or fails.
  const WipeOnExit wipe{plaintext};
  auto box = pwbox::seal({reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size()}, password);
  if (!box) return std::unexpected(LauncherInfoError(LauncherInfoError::SealError{box.error()}));
  return std::move(*box);
}

std::expected<LastLogin, LauncherInfoError> decrypt_last_login(const PasswordBox& box, std::string_view password) {
  auto plaintext = pwbox::open(box, password);
  if (!plaintext) return std::unexpected(LauncherInfoError(LauncherInfoError::UnSealError{plaintext.error()}));
  // The opened box yields bytes, which must be UTF-8 before the TOML reader sees them.
  if (auto utf8 = codec::validate_utf8(plaintext->text()); !utf8)
    return std::unexpected(LauncherInfoError(LauncherInfoError::EncryptDecodeError{utf8.error()}));
  return read_last_login_toml(plaintext->text());
}

}  // namespace virovudized
