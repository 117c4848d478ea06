/*
 * Maps the suite names a box may carry to parameter readers and decrypt functions, and derives
 * every key with libsodium's scrypt. A box's KDF parameter table goes through read_fields, which
 * uses read_field to check each named field's type and range. The reader then turns the values
 * into the opslimit and memlimit that libsodium takes. Each cipher entry pairs a nonce size with a
 * detached-MAC decrypt call.
 */
#include "suites.hpp"

#include <sodium.h>

#include <array>
#include <bit>
#include <fmt/format.h>
#include <limits>

#include "toml/fields.hpp"

namespace pwbox {
namespace {

struct Field {
  std::string_view name;
  std::string_view type_name;  // "u32" or "u64"
  bool power_of_two = false;
};

// u32 fields are capped at 4294967295 and u64 fields at the full 64-bit range. A power-of-two
// field rejects 0 and 12, for example, but accepts 16384.
std::expected<std::uint64_t, std::string> read_field(const toml::node& value, const Field& field) {
  const std::uint64_t max = field.type_name == "u32" ? std::numeric_limits<std::uint32_t>::max()
                                                     : std::numeric_limits<std::uint64_t>::max();
  auto number = tomlio::read_unsigned(value, max, field.type_name);
  if (number && field.power_of_two && !std::has_single_bit(*number))
    return std::unexpected(std::string("not a power of two"));
  return number;
}

// Reads the fields as the table holds them (in name order), skipping other keys; then reports the
// first missing field in `fields` order.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, std::string> read_fields(const toml::table& params,
                                                                    const std::array<Field, N>& fields) {
  std::array<std::uint64_t, N> values{};
  std::array<bool, N> seen{};
  for (const auto& [key, value] : params) {
    for (std::size_t i = 0; i < N; ++i) {
      // A key that matches no field is ignored. An error in any matched field ends the read at
      // once, before missing fields are checked.
      if (key.str() != fields[i].name) continue;
      auto number = read_field(value, fields[i]);
      if (!number) return std::unexpected(number.error());
      values[i] = *number;
      seen[i] = true;
    }
  }
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", fields[i].name));
  return values;
}

std::expected<ScryptLimits, std::string> read_nacl_params(const toml::table& params) {
  static constexpr std::array<Field, 2> fields{{{"opslimit", "u32"}, {"memlimit", "u32"}}};
  const auto v = read_fields(params, fields);
  if (!v) return std::unexpected(v.error());
  // The casts cannot lose bits, since both fields were read as u32.
  return ScryptLimits{static_cast<std::uint32_t>((*v)[0]), static_cast<std::uint32_t>((*v)[1])};
}

// The limits from which libsodium picks exactly these N, r, p; wrapping 32-bit arithmetic.
std::expected<ScryptLimits, std::string> read_scrypt_params(const toml::table& params) {
  static constexpr std::array<Field, 3> fields{{{"n", "u64", true}, {"r", "u32"}, {"p", "u32"}}};
  const auto v = read_fields(params, fields);
  if (!v) return std::unexpected(v.error());
  const auto [n, r, p] = *v;
  // For n=16384, r=8, p=1: opslimit is 4*16384*8*1 = 524288 and memlimit is 128*16384*8 =
  // 16777216, the same limits seal writes under scrypt-nacl.
  return ScryptLimits{static_cast<std::uint32_t>(4 * n * r * p), static_cast<std::uint32_t>(128 * n * r)};
}

int open_xsalsa20_poly1305(unsigned char* plaintext, std::span<const unsigned char> ciphertext, const unsigned char* mac,
                           const unsigned char* nonce, const unsigned char* key) {
  return crypto_secretbox_open_detached(plaintext, ciphertext.data(), mac, ciphertext.size(), nonce, key);
}

int open_chacha20_poly1305(unsigned char* plaintext, std::span<const unsigned char> ciphertext, const unsigned char* mac,
                           const unsigned char* nonce, const unsigned char* key) {
  // No additional data is authenticated, and the null second argument stands for the unused
  // secret-nonce output.
  return crypto_aead_chacha20poly1305_ietf_decrypt_detached(plaintext, nullptr, ciphertext.data(), ciphertext.size(),
                                                            mac, nullptr, 0, nonce, key);
}

constexpr Kdf kdfs[] = {
    {"scrypt-nacl", read_nacl_params},
    {"scrypt", read_scrypt_params},
};
constexpr Cipher ciphers[] = {
    {"xsalsa20-poly1305", crypto_secretbox_NONCEBYTES, open_xsalsa20_poly1305},
    {"chacha20-poly1305", crypto_aead_chacha20poly1305_ietf_NPUBBYTES, open_chacha20_poly1305},
};

template <class Entry, std::size_t N>
const Entry* find(const Entry (&entries)[N], std::string_view name) {
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

const Kdf* find_kdf(std::string_view name) { return find(kdfs, name); }
const Cipher* find_cipher(std::string_view name) { return find(ciphers, name); }

bool derive_key(unsigned char* key, std::string_view password, const unsigned char* salt, ScryptLimits limits) {
#ifdef PWBOX_FUZZ_CHEAP_KDF
  // In builds defining PWBOX_FUZZ_CHEAP_KDF, limits above 65536 ops or 1048576 bytes are refused
  // as if libsodium had failed.
  if (limits.opslimit > (1u << 16) || limits.memlimit > (1u << 20)) return false;
#endif
  // Any nonzero return counts as failure, which open reports as an out-of-memory key derivation
  // error.
  return crypto_pwhash_scryptsalsa208sha256(key, kKeySize, password.data(), password.size(), salt, limits.opslimit,
                                            limits.memlimit) == 0;
}

}  // namespace pwbox
