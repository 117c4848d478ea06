#pragma once
// The KDFs and ciphers a box may name, found by name.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace pwbox {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSaltSize = 32;
inline constexpr std::size_t kMacSize = 16;

// The limits handed to libsodium's scrypt.
struct ScryptLimits {
  std::uint32_t opslimit;
  std::uint32_t memlimit;
};

struct Kdf {
  std::string_view name;
  // Reads the parameters (the salt excluded) into limits, or says why not.
  std::expected<ScryptLimits, std::string> (*read_params)(const toml::table& params);
};

struct Cipher {
  std::string_view name;
  std::size_t nonce_size;
  // Authenticates `ciphertext` against `mac` and decrypts it into `plaintext` (same size); 0 when it matches.
  int (*open)(unsigned char* plaintext, std::span<const unsigned char> ciphertext, const unsigned char* mac,
              const unsigned char* nonce, const unsigned char* key);
};

const Kdf* find_kdf(std::string_view name);
const Cipher* find_cipher(std::string_view name);

// Derives the 32-byte key into `key`; false when libsodium refuses.
bool derive_key(unsigned char* key, std::string_view password, const unsigned char* salt, ScryptLimits limits);

}  // namespace pwbox
