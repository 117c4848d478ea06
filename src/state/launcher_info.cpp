/*
 * Reads and writes the TOML state file. It holds a `client` version string and an optional
 * `lastLogin` table with the password box's hex fields, its kdf and cipher names, and nested
 * kdfparams and cipherparams tables. Reading caps the byte count, checks UTF-8, parses, then maps
 * keys to fields, skipping unknown top-level keys. Writing builds the text in a fixed order and
 * replaces the file with owner-only access. load_launcher_info treats a missing folder or file as
 * no state, load_required_launcher_info turns that into an error, and save_launcher_info requires
 * the folder to exist already.
 */
#include "state/launcher_info.hpp"

#include <fmt/format.h>

#include "codec/hex.hpp"
#include "codec/utf8.hpp"
#include "platform/panic.hpp"
#include "platform/file.hpp"
#include "state/file_io.hpp"
#include "platform/text.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"

namespace virovudized {
namespace {

using namespace tomlio;
using Bytes = std::vector<unsigned char>;

// Every failure after the bytes are read becomes a DecodingError carrying only its message text.
std::unexpected<LauncherInfoError> decoding_error(std::string text) {
  return std::unexpected(LauncherInfoError(LauncherInfoError::DecodingError{TomlError{std::move(text)}}));
}

// Reads a hex field into `out`, or says where it failed.
Read<Bytes> hex_at(const toml::node& value, std::string_view path) {
  auto bytes = read_hex(value);
  if (!bytes) return std::unexpected(located(bytes.error(), path, value));
  return bytes;
}

// `expected` is the type name the error shows, such as struct PasswordBox.
Read<const toml::table*> table_at(const toml::node& value, std::string_view path, std::string_view expected) {
  if (const auto* table = value.as_table()) return table;
  return std::unexpected(located(invalid_type(value, expected), path, value));
}

// `kdfparams`: the salt, and every other key as a parameter.
Read<std::monostate> read_kdf_params(const toml::table& table, std::string_view path, PasswordBox& box) {
  // Every key except salt is kept as a raw TOML node in kdf_params, so KDF parameters not known
  // here are written back by launcher_info_text. Salt alone is decoded from hex, and it is
  // required.
  bool has_salt = false;
  for (const auto& [key, value] : table) {
    if (key.str() != "salt") {
      box.kdf_params.insert(key, value);
      continue;
    }
    auto salt = hex_at(value, join_key(path, "salt"));
    if (!salt) return std::unexpected(salt.error());
    box.salt = std::move(*salt);
    has_salt = true;
  }
  if (!has_salt) return std::unexpected(located(missing_field("salt"), path, table));
  return std::monostate{};
}

Read<std::monostate> read_cipher_params(const toml::table& table, std::string_view path, PasswordBox& box) {
  // Only iv is read. Other keys in cipherparams are neither kept nor written back.
  const toml::node* iv = table.get("iv");
  if (!iv) return std::unexpected(located(missing_field("iv"), path, table));
  auto bytes = hex_at(*iv, join_key(path, "iv"));
  if (!bytes) return std::unexpected(bytes.error());
  box.iv = std::move(*bytes);
  return std::monostate{};
}

Read<PasswordBox> read_password_box(const toml::table& table, std::string_view path) {
  PasswordBox box;
  // All six keys are checked for presence first, so the later table.get calls are never null. The
  // missing-key error names the first absent key in this order.
  static constexpr std::string_view required[] = {"ciphertext", "mac", "kdf", "cipher", "kdfparams", "cipherparams"};
  for (const std::string_view key : required)
    if (!table.contains(key)) return std::unexpected(located(missing_field(key), path, table));

  const auto hex_field = [&](std::string_view key, Bytes& out) -> Read<std::monostate> {
    auto bytes = hex_at(*table.get(key), join_key(path, key));
    if (!bytes) return std::unexpected(bytes.error());
    out = std::move(*bytes);
    return std::monostate{};
  };
  const auto string_field = [&](std::string_view key, std::string& out) -> Read<std::monostate> {
    auto text = read_string(*table.get(key));
    if (!text) return std::unexpected(located(text.error(), join_key(path, key), *table.get(key)));
    out = std::move(*text);
    return std::monostate{};
  };
  const std::string kdf_path = join_key(path, "kdfparams");
  const std::string cipher_path = join_key(path, "cipherparams");
  // Both parameter entries are checked to be tables before any field is decoded. A box with bad
  // ciphertext hex and a non-table kdfparams therefore reports the kdfparams type.
  const auto kdf_params = table_at(*table.get("kdfparams"), kdf_path, "struct KdfParams");
  if (!kdf_params) return std::unexpected(kdf_params.error());
  const auto cipher_params = table_at(*table.get("cipherparams"), cipher_path, "struct CipherParams");
  if (!cipher_params) return std::unexpected(cipher_params.error());

  // Fields are then decoded in a fixed order, and the first failure ends the read with its located
  // error.
  if (auto read = hex_field("ciphertext", box.ciphertext); !read) return std::unexpected(read.error());
  if (auto read = hex_field("mac", box.mac); !read) return std::unexpected(read.error());
  if (auto read = string_field("kdf", box.kdf); !read) return std::unexpected(read.error());
  if (auto read = string_field("cipher", box.cipher); !read) return std::unexpected(read.error());
  if (auto read = read_kdf_params(**kdf_params, kdf_path, box); !read) return std::unexpected(read.error());
  if (auto read = read_cipher_params(**cipher_params, cipher_path, box); !read) return std::unexpected(read.error());
  return box;
}

Read<LauncherInfo> read_info(const toml::table& root) {
  std::optional<semver::Version> client;
  std::optional<PasswordBox> last_login;
  for (const auto& [key, value] : root) {
    switch (match_launcher_info_key(key.str())) {
      case LauncherInfoKey::Client: {
        auto version = parse_client_version(value);
        // A version error is located at the top-level key client.
        if (!version) return std::unexpected(located(version.error(), "client", value));
        client = std::move(*version);
        break;
      }
      case LauncherInfoKey::LastLogin: {
        const auto table = table_at(value, "lastLogin", "struct PasswordBox");
        if (!table) return std::unexpected(table.error());
        auto box = read_password_box(**table, "lastLogin");
        if (!box) return std::unexpected(box.error());
        last_login = std::move(*box);
        break;
      }
      case LauncherInfoKey::Ignored: break;
    }
  }
  // client is required; lastLogin stays absent when the table has no such key.
  if (!client) return std::unexpected(missing_field("client"));
  return LauncherInfo{std::move(*client), std::move(last_login)};
}

std::string line(std::string_view key, const std::string& value) { return fmt::format("{} = {}\n", key, value); }

std::string launcher_info_text(const LauncherInfo& info) {
  // The client line comes first, and without a login the text ends there with no tables.
  std::string out = line("client", basic_string(info.client.to_string()));
  if (!info.last_login) return out;
  const PasswordBox& box = *info.last_login;
  out += "\n[lastLogin]\n";
  out += line("ciphertext", basic_string(codec::hex_encode(box.ciphertext)));
  out += line("mac", basic_string(codec::hex_encode(box.mac)));
  out += line("kdf", basic_string(box.kdf));
  out += line("cipher", basic_string(box.cipher));
  out += "\n[lastLogin.kdfparams]\n";
  out += line("salt", basic_string(codec::hex_encode(box.salt)));
  // Extra KDF parameters follow salt in the table's own iteration order, each key and value
  // rendered back to TOML text.
  for (const auto& [name, value] : box.kdf_params) out += line(key_text(name.str()), value_text(value));
  out += "\n[lastLogin.cipherparams]\n";
  out += line("iv", basic_string(codec::hex_encode(box.iv)));
  return out;
}

bool is_folder(const std::filesystem::path& path) {
  const auto status = entry_status(path);
  // A status that cannot be read counts as not a folder.
  return status && std::filesystem::is_directory(*status);
}

}  // namespace

LauncherInfoKey match_launcher_info_key(std::string_view key) {
  if (key == "client") return LauncherInfoKey::Client;
  if (key == "lastLogin") return LauncherInfoKey::LastLogin;
  return LauncherInfoKey::Ignored;
}

std::expected<semver::Version, std::string> parse_client_version(const toml::node& value) {
  auto text = read_string(value);
  if (!text) return std::unexpected(text.error());
  return semver::parse(*text);
}

std::expected<LauncherInfo, LauncherInfoError> read_launcher_info(const std::filesystem::path& state_file) {
  auto bytes = platform::read_file_up_to(state_file, kMaxDocumentBytes);
  if (!bytes) return std::unexpected(LauncherInfoError(LauncherInfoError::FileError{bytes.error()}));
  // An empty result here means the file exceeded kMaxDocumentBytes. It is reported as a
  // DecodingError, not a FileError.
  if (!*bytes) return decoding_error(too_large_message());
  if (auto utf8 = codec::validate_utf8(**bytes); !utf8) return decoding_error(utf8.error().message());
  auto document = parse_document(**bytes);
  if (!document) return decoding_error(document.error());
  auto info = read_info(*document);
  if (!info) return decoding_error(info.error());
  return std::move(*info);
}

std::expected<void, LauncherInfoError> write_launcher_info(const std::filesystem::path& state_file,
                                                           const LauncherInfo& info) {
  if (auto written = platform::replace_file(state_file, launcher_info_text(info), platform::FileAccess::OwnerOnly); !written)
    return std::unexpected(LauncherInfoError(LauncherInfoError::FileError{written.error()}));
  return {};
}

std::expected<std::optional<LauncherInfo>, LauncherInfoError> load_launcher_info(const std::filesystem::path& state_dir) {
  const auto status = entry_status(state_dir);
  // A status that cannot be read, not only a missing folder, also gives no state here.
  if (!status) return std::nullopt;
  if (!std::filesystem::is_directory(*status)) return std::unexpected(LauncherInfoError(LauncherInfoError::NotDir{state_dir}));
  const auto state_file = state_dir / kStateFileName;
  // The same holds for the file. A missing or unreadable status gives none, while a file that
  // exists but fails to read or parse is an error.
  if (!entry_status(state_file)) return std::nullopt;
  auto info = read_launcher_info(state_file);
  if (!info) return std::unexpected(info.error());
  return std::move(*info);
}

std::expected<LauncherInfo, LauncherError> load_required_launcher_info(const std::filesystem::path& state_dir) {
  auto loaded = load_launcher_info(state_dir);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) {
    std::string text = platform::utf8_of(state_dir);
    if (!codec::is_utf8(text)) platform::panic("the state path has no Unicode text");
    return std::unexpected(LauncherError::ExpectedVersionInfo{std::move(text)});
  }
  return std::move(**loaded);
}

std::expected<void, LauncherInfoError> save_launcher_info(const std::filesystem::path& state_dir,
                                                          const LauncherInfo& info) {
  // Checked here so that a missing folder is reported as NotDir rather than as a FileError from
  // the write.
  if (!is_folder(state_dir)) return std::unexpected(LauncherInfoError(LauncherInfoError::NotDir{state_dir}));
  return write_launcher_info(state_dir / kStateFileName, info);
}

}  // namespace virovudized
