#pragma once
// The password box: a text encrypted and authenticated under a key derived from a password. The box
// names its key-derivation function (KDF) and cipher and keeps their parameters, so that boxes made
// with another suite still open.
//
// KDFs:    "scrypt-nacl" (opslimit, memlimit: u32) and "scrypt" (n: a power of two; r, p: u32).
// Ciphers: "xsalsa20-poly1305" (24-byte nonce) and, for opening only, "chacha20-poly1305" (IETF,
//          12-byte nonce). Keys are 32 bytes, salts 32 bytes, MACs 16 bytes.

#include <toml++/toml.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pwbox/error.hpp"
#include "pwbox/secret.hpp"

namespace pwbox {

using Bytes = std::vector<unsigned char>;

struct Box {
  Bytes ciphertext;  // as long as the plaintext
  Bytes mac;
  std::string kdf;
  std::string cipher;
  Bytes salt;
  toml::table kdf_params;  // the KDF's parameters besides the salt, in ascending byte order of name
  Bytes iv;                // the cipher's nonce
  bool operator==(const Box&) const = default;
};

// Seals with "scrypt-nacl" (opslimit 524288, memlimit 16777216: scrypt N=16384, r=8, p=1) and
// "xsalsa20-poly1305", with a fresh random salt and nonce. Fails only when the key derivation
// does ("out of memory").
std::expected<Box, Error> seal(std::span<const unsigned char> plaintext, std::string_view password);

// Checks in this order, each failure with its own text: the KDF's name ("unknown KDF: {}"), the
// cipher's name ("unknown cipher: {}"), the KDF parameters ("failed to parse KDF parameters: {}"),
// the salt, nonce and MAC lengths ("incorrect salt length", "incorrect nonce length",
// "incorrect MAC length"), the key derivation ("error during key derivation: out of memory") and
// the MAC ("incorrect password or corrupted box").
std::expected<SecretBytes, Error> open(const Box& box, std::string_view password);

}  // namespace pwbox
