/*
 * Tests sealing and opening a password box. seal picks a fresh salt and nonce, derives a key with
 * the scrypt-nacl limits and encrypts the text with xsalsa20-poly1305, keeping the MAC apart from
 * the ciphertext. open checks the KDF name, the cipher, the KDF parameters and the salt, nonce and
 * MAC lengths, in that order, before deriving a key. A wrong password or any changed byte gives
 * one shared message.
 */
#include "pwbox/box.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pwbox {
namespace {

// Copies the characters as bytes, with no terminator.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Sealed once, since key derivation is slow. Tests that change it work on a copy.
const Box& sealed_box() {
  static const Box box = *seal(bytes_of("accessToken = \"a\"\n"), "hunter2");
  return box;
}

TEST(PwboxSeal, OpensWithTheSamePasswordOnly) {
  const Box& box = sealed_box();
  EXPECT_EQ(box.kdf, "scrypt-nacl");
  EXPECT_EQ(box.cipher, "xsalsa20-poly1305");
  // The plaintext is 18 bytes and the ciphertext has the same length, because the 16-byte MAC is
  // kept apart.
  EXPECT_EQ(box.ciphertext.size(), 18u);
  EXPECT_EQ(box.mac.size(), 16u);
  EXPECT_EQ(box.salt.size(), 32u);
  EXPECT_EQ(box.iv.size(), 24u);
  // memlimit is 16 MiB and opslimit is 524288.
  EXPECT_EQ(box.kdf_params, (toml::table{{"memlimit", 16777216}, {"opslimit", 524288}}));

  auto opened = open(box, "hunter2");
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->text(), "accessToken = \"a\"\n");
  // A wrong password cannot be told apart from a corrupted box.
  EXPECT_EQ(open(box, "hunter3").error().text, "incorrect password or corrupted box");
}

// Fresh randomness makes two seals of the same text under the same empty password differ in every
// field, yet both open.
TEST(PwboxSeal, EachSealHasItsOwnSaltAndNonceAndAnEmptyPasswordWorks) {
  const Bytes text = bytes_of("same text");
  const Box first = *seal(text, "");
  const Box second = *seal(text, "");
  EXPECT_NE(first.salt, second.salt);
  EXPECT_NE(first.iv, second.iv);
  EXPECT_NE(first.ciphertext, second.ciphertext);
  EXPECT_NE(first.mac, second.mac);
  EXPECT_EQ(open(first, "")->text(), "same text");
  EXPECT_EQ(open(second, "")->text(), "same text");
}

TEST(PwboxOpen, AnyAlteredByteIsRefused) {
  // Flipping one bit in any field makes the MAC check or the key derivation fail, with the same
  // message.
  const std::pair<const char*, std::function<void(Box&)>> changes[] = {
      {"ciphertext", [](Box& b) { b.ciphertext[3] ^= 1; }},
      {"mac", [](Box& b) { b.mac[0] ^= 0x80; }},
      {"salt", [](Box& b) { b.salt[31] ^= 1; }},
      {"iv", [](Box& b) { b.iv[10] ^= 1; }},
  };
  for (const auto& [what, change] : changes) {
    Box box = sealed_box();
    change(box);
    auto opened = open(box, "hunter2");
    ASSERT_FALSE(opened) << what;
    EXPECT_EQ(opened.error().text, "incorrect password or corrupted box") << what;
  }
}

// n = 16384, r = 8 and p = 1 must open the box sealed with the nacl limits, so both parameter
// forms have to reach the same key.
TEST(PwboxOpen, ScryptWithNrpDerivesTheSameKeyAsTheNaclLimits) {
  Box box = sealed_box();
  box.kdf = "scrypt";
  box.kdf_params = toml::table{{"n", 16384}, {"p", 1}, {"r", 8}};
  auto opened = open(box, "hunter2");
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->text(), "accessToken = \"a\"\n");
}

// The box is built directly with libsodium. The key comes from opslimit 32768 and memlimit
// 1048576, which must match the stored n = 1024, r = 8, p = 1 for open to succeed. The IETF
// ChaCha20-Poly1305 cipher takes a 12-byte nonce and writes the MAC apart from the ciphertext.
TEST(PwboxOpen, ChaChaBoxMadeWithLibsodiumOpens) {
  ASSERT_GE(sodium_init(), 0);
  const std::string_view password = "p4ss";
  const Bytes text = bytes_of("clientToken = \"c\"\n");
  Box box{.ciphertext = Bytes(text.size()), .mac = Bytes(16), .kdf = "scrypt", .cipher = "chacha20-poly1305",
          .salt = Bytes(32), .kdf_params = toml::table{{"n", 1024}, {"r", 8}, {"p", 1}}, .iv = Bytes(12)};
  randombytes_buf(box.salt.data(), box.salt.size());
  randombytes_buf(box.iv.data(), box.iv.size());
  unsigned char key[32];
  ASSERT_EQ(crypto_pwhash_scryptsalsa208sha256(key, sizeof key, password.data(), password.size(), box.salt.data(),
                                               4 * 1024 * 8, 128 * 1024 * 8),
            0);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(box.ciphertext.data(), box.mac.data(), nullptr, text.data(),
                                                     text.size(), nullptr, 0, nullptr, box.iv.data(), key);
  auto opened = open(box, password);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->text(), "clientToken = \"c\"\n");
}

// Checks that end before any key derivation, in the order they are made.
TEST(PwboxOpen, ReportsTheFirstFailingCheck) {
  // Each case changes two fields where it can, so the message shows which check runs first. The
  // KDF name is matched case-sensitively. Parameters must be u32 integers, so -1, 2^32, text and
  // floats fail. Scrypt's n must be a power of two, so 0 and 3 fail. The 24-byte nonce is too long
  // for chacha20-poly1305.
  const std::pair<std::function<void(Box&)>, std::string> cases[] = {
      {[](Box& b) { b.kdf = "argon2"; b.cipher = "aes"; }, "unknown KDF: argon2"},
      {[](Box& b) { b.kdf = "Scrypt-nacl"; }, "unknown KDF: Scrypt-nacl"},
      {[](Box& b) { b.cipher = "aes"; b.salt.clear(); }, "unknown cipher: aes"},
      {[](Box& b) { b.kdf_params.erase("memlimit"); b.salt.clear(); },
       "failed to parse KDF parameters: missing field `memlimit`"},
      {[](Box& b) { b.kdf_params.clear(); }, "failed to parse KDF parameters: missing field `opslimit`"},
      {[](Box& b) { b.kdf_params.insert_or_assign("opslimit", "many"); },
       "failed to parse KDF parameters: invalid type: string \"many\", expected u32"},
      {[](Box& b) { b.kdf_params.insert_or_assign("memlimit", -1); },
       "failed to parse KDF parameters: invalid value: integer `-1`, expected u32"},
      {[](Box& b) { b.kdf_params.insert_or_assign("memlimit", 4294967296); },
       "failed to parse KDF parameters: invalid value: integer `4294967296`, expected u32"},
      {[](Box& b) { b.kdf_params.insert_or_assign("opslimit", 1.0); },
       "failed to parse KDF parameters: invalid type: floating point `1.0`, expected u32"},
      {[](Box& b) { b.kdf = "scrypt"; b.kdf_params = toml::table{{"n", 0}, {"r", 8}, {"p", 1}}; },
       "failed to parse KDF parameters: not a power of two"},
      {[](Box& b) { b.kdf = "scrypt"; b.kdf_params = toml::table{{"n", 3}, {"r", 8}, {"p", 1}}; },
       "failed to parse KDF parameters: not a power of two"},
      {[](Box& b) { b.kdf = "scrypt"; b.kdf_params = toml::table{{"n", 16}, {"r", 8}}; },
       "failed to parse KDF parameters: missing field `p`"},
      {[](Box& b) { b.salt.pop_back(); b.iv.clear(); }, "incorrect salt length"},
      {[](Box& b) { b.iv.resize(12); b.mac.clear(); }, "incorrect nonce length"},
      {[](Box& b) { b.cipher = "chacha20-poly1305"; }, "incorrect nonce length"},
      {[](Box& b) { b.mac.push_back(0); }, "incorrect MAC length"},
  };
  for (const auto& [change, message] : cases) {
    Box box = sealed_box();
    change(box);
    auto opened = open(box, "hunter2");
    ASSERT_FALSE(opened) << message;
    EXPECT_EQ(opened.error().text, message);
  }
}

}  // namespace
}  // namespace pwbox
