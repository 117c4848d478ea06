/*
 * Seals and opens password boxes. seal derives a key from the password with fixed scrypt limits
 * and a fresh random salt, encrypts the plaintext in place under a random nonce, and records the
 * suite names and parameters in the Box. open looks up the recorded suite by name, validates the
 * parameters and lengths, re-derives the key, and authenticates while decrypting. Both initialise
 * libsodium first, and both wipe the derived key as soon as the cipher call returns.
 */
#include "pwbox/box.hpp"

#include <sodium.h>

#include "platform/panic.hpp"
#include "suites.hpp"

namespace pwbox {
namespace {

constexpr std::string_view kSealKdf = "scrypt-nacl";
constexpr std::string_view kSealCipher = "xsalsa20-poly1305";
constexpr ScryptLimits kSealLimits{524288, 16777216};

void ensure_sodium() {
  // The static local runs sodium_init once per process; if it failed, every later call panics.
  static const bool ready = sodium_init() >= 0;
  if (!ready) platform::panic("libsodium could not be initialised");
}

SecretBytes random_buffer(std::size_t size) {
  SecretBytes buffer(size);
  randombytes_buf(buffer.data(), buffer.size());
  return buffer;
}

Bytes copy_of(const SecretBytes& buffer) { return Bytes(buffer.bytes().begin(), buffer.bytes().end()); }

std::unexpected<Error> failure(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace

std::expected<Box, Error> seal(std::span<const unsigned char> plaintext, std::string_view password) {
  ensure_sodium();
  SecretBytes salt = random_buffer(kSaltSize);
  SecretBytes nonce = random_buffer(crypto_secretbox_NONCEBYTES);
  SecretBytes key(kKeySize);
  if (!derive_key(key.data(), password, salt.data(), kSealLimits)) return failure("out of memory");

  Box box;
  box.ciphertext.assign(plaintext.begin(), plaintext.end());
  box.mac.resize(crypto_secretbox_MACBYTES);
  // Output and input share one buffer, so the ciphertext comes out as long as the plaintext, and
  // the 16-byte MAC goes to its own field.
  crypto_secretbox_detached(box.ciphertext.data(), box.mac.data(), box.ciphertext.data(), box.ciphertext.size(),
                            nonce.data(), key.data());
  key.wipe();
  box.kdf = kSealKdf;
  box.cipher = kSealCipher;
  box.salt = copy_of(salt);
  box.kdf_params.insert("memlimit", static_cast<std::int64_t>(kSealLimits.memlimit));
  box.kdf_params.insert("opslimit", static_cast<std::int64_t>(kSealLimits.opslimit));
  box.iv = copy_of(nonce);
  return box;
}

std::expected<SecretBytes, Error> open(const Box& box, std::string_view password) {
  ensure_sodium();
  const Kdf* kdf = find_kdf(box.kdf);
  if (!kdf) return failure("unknown KDF: " + box.kdf);
  const Cipher* cipher = find_cipher(box.cipher);
  if (!cipher) return failure("unknown cipher: " + box.cipher);
  const auto limits = kdf->read_params(box.kdf_params);
  if (!limits) return failure("failed to parse KDF parameters: " + limits.error());
  // These length checks must come before derive_key and cipher->open, which read 32 salt bytes and
  // nonce_size nonce bytes through raw pointers.
  if (box.salt.size() != kSaltSize) return failure("incorrect salt length");
  if (box.iv.size() != cipher->nonce_size) return failure("incorrect nonce length");
  if (box.mac.size() != kMacSize) return failure("incorrect MAC length");

  SecretBytes key(kKeySize);
  if (!derive_key(key.data(), password, box.salt.data(), *limits))
    return failure("error during key derivation: out of memory");
  SecretBytes plaintext(box.ciphertext.size());
  const int result = cipher->open(plaintext.data(), box.ciphertext, box.mac.data(), box.iv.data(), key.data());
  key.wipe();
  if (result != 0) return failure("incorrect password or corrupted box");
  return plaintext;
}

}  // namespace pwbox
