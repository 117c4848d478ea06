/*
 * Checks the last-login state: its exact TOML text, how that text is read back, and the
 * password-sealed box that holds it inside the launcher information file. The TOML tests need one
 * exact output text per login and an equal login read back. They also cover the reading rules:
 * unknown keys, literal strings, inline tables and any key order are accepted, and each failure
 * has one exact message. The sealing tests save a sealed login, load it back and open it with the
 * right password. They also make each way of opening fail and check the message the user sees.
 */
#include "state/last_login.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/scratch.hpp"

namespace virovudized {
namespace {

using ::testing::StartsWith;
using yggdrasil::LastLogin;
using yggdrasil::UserProfile;

// The tokens hold a quote, a backslash, a tab, control bytes, non-ASCII UTF-8 and short-escape
// characters, so every escaping rule is written and read back once.
LastLogin full_login() {
  return {"acc\"ess\\tok\ten\x01\x7f", "cl\xc3\xa9nt\n\r\b\f",
          UserProfile{"minecraft", "abcdef", "user", "u-1", 123, false, true, true, false, true}};
}

// Sets only id and name; the second case below expects only those two keys in the profile table.
UserProfile profile(std::string id, std::string name) {
  UserProfile out;
  out.id = std::move(id);
  out.name = std::move(name);
  return out;
}

UserProfile example_profile() {
  UserProfile out = profile("abcdef", "user");
  out.agent = "minecraft";
  out.created_at = 123;
  out.paid = true;
  return out;
}

pwbox::Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(LastLoginText, WrittenExactlyAndReadBackEqual) {
  const std::pair<LastLogin, std::string> cases[] = {
      {{"", "", example_profile()},
       "accessToken = \"\"\nclientToken = \"\"\n\n[selectedProfile]\nagent = \"minecraft\"\nid = \"abcdef\"\n"
       "name = \"user\"\ncreatedAt = 123\npaid = true\n"},
      {{"a", "c", profile("i", "n")},
       "accessToken = \"a\"\nclientToken = \"c\"\n\n[selectedProfile]\nid = \"i\"\nname = \"n\"\n"},
      {full_login(),
       "accessToken = \"acc\\\"ess\\\\tok\\ten\\u0001\\u007F\"\nclientToken = \"cl\xc3\xa9nt\\n\\r\\b\\f\"\n\n"
       "[selectedProfile]\nagent = \"minecraft\"\nid = \"abcdef\"\nname = \"user\"\nuserId = \"u-1\"\ncreatedAt = 123\n"
       "legacyProfile = false\nsuspended = true\npaid = true\nmigrated = false\nlegacy = true\n"},
  };
  for (const auto& [login, text] : cases) {
    EXPECT_EQ(last_login_toml(login), text);
    auto read = read_last_login_toml(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, login);
  }
}

TEST(LastLoginText, ReadingRules) {
  const std::string profile_table = "\n[selectedProfile]\nid = \"i\"\nname = \"n\"\n";
  const LastLogin expected{"a", "c", profile("i", "n")};
  // Unknown keys are ignored, single-quoted literal strings are accepted, and the profile may be
  // an inline table written before the tokens.
  for (const std::string& text : {"accessToken = \"a\"\nextra = [1]\nclientToken = 'c'\n" + profile_table,
                                 std::string("selectedProfile = { name = \"n\", id = \"i\", other = 1 }\n"
                                             "clientToken = \"c\"\naccessToken = \"a\"\n")}) {
    auto read = read_last_login_toml(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, expected);
  }
  const std::pair<std::string, std::string> failures[] = {
      {"accessToken = \"a\"\n" + profile_table, "missing field `clientToken`"},
      {"accessToken = \"a\"\nclientToken = \"c\"\n", "missing field `selectedProfile`"},
      {"accessToken = \"a\"\nclientToken = \"c\"\n[selectedProfile]\nname = \"n\"\n", "missing field `id`"},
      {"accessToken = \"a\"\nclientToken = \"c\"\n[selectedProfile]\nx = 1\n", "missing field `id`"},
      {"accessToken = \"a\"\nclientToken = \"c\"\nselectedProfile = 1\n",
       "invalid type: integer `1`, expected struct UserProfile for key `selectedProfile`"},
      {"accessToken = 1\n", "invalid type: integer `1`, expected a string for key `accessToken`"},
      {"accessToken = \"a\"\nclientToken = \"c\"" + profile_table + "createdAt = -1\n",
       "invalid value: integer `-1`, expected u64 for key `selectedProfile.createdAt`"},
      {"accessToken = \"a\"\nclientToken = \"c\"" + profile_table + "paid = \"yes\"\n",
       "invalid type: string \"yes\", expected a boolean for key `selectedProfile.paid`"},
      {"accessToken = \"a\"\naccessToken = \"b\"\n", "duplicate field `accessToken` at line 2 column 1"},
      {"accessToken = \"a\"\nclientToken = \"c\"" + profile_table + "\"name\" = \"m\"\n",
       "duplicate field `name` for key `selectedProfile` at line 6 column 1"},
      {"accessToken = " + std::string(200, '['), "nesting deeper than 100 levels at line 1 column 114"},
      {"accessToken = \"" + std::string(1 << 20, 'a') + "\"\n", "larger than 1048576 bytes"},
  };
  for (const auto& [text, message] : failures) {
    auto read = read_last_login_toml(text);
    ASSERT_FALSE(read) << text.substr(0, 80);
    EXPECT_THAT(read.error().message(), StartsWith("Failed to decode: " + message)) << text.substr(0, 80);
  }
  EXPECT_EQ(match_last_login_key("selectedProfile"), LastLoginKey::SelectedProfile);
  // Key matching is case-sensitive, so a key differing only in case is ignored.
  EXPECT_EQ(match_last_login_key("accesstoken"), LastLoginKey::Ignored);
}

TEST(SealedLogin, SignedInStateFileReadsBackAndOpensWithItsPassword) {
  testsupport::ScratchFolder folder;
  auto box = encrypt_last_login(full_login(), "pässword");
  ASSERT_TRUE(box) << box.error().message();
  // The ciphertext is exactly as long as the TOML text, so the cipher adds no padding.
  EXPECT_EQ(box->ciphertext.size(), last_login_toml(full_login()).size());
  const LauncherInfo info{*semver::parse("1.6.0"), *box};
  ASSERT_TRUE(save_launcher_info(folder.path(), info));

  auto loaded = load_launcher_info(folder.path());
  // load_launcher_info yields an error or an optional; both the success and the presence of a
  // stored file are required.
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, info);
  auto opened = decrypt_last_login(*(*loaded)->last_login, "pässword");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(*opened, full_login());

  auto wrong = decrypt_last_login(*(*loaded)->last_login, "password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(LauncherError(wrong.error()).message(),
            "Launcher information file error: Failed to decrypt: incorrect password or corrupted box");
}

// Every failure of opening, as the user reads it.
TEST(SealedLogin, EachOpeningFailureReadsAsTheUserSeesIt) {
  // Each case copies this good box and changes one field, so each message names one failing check.
  const PasswordBox good = *encrypt_last_login(full_login(), "pw");
  const auto sealed_text = [](std::string_view text) { return *pwbox::seal(bytes_of(text), "pw"); };
  const std::pair<std::function<PasswordBox()>, std::string> cases[] = {
      {[&] { auto b = good; b.kdf = "pbkdf2"; b.cipher = "aes"; return b; }, "Failed to decrypt: unknown KDF: pbkdf2"},
      {[&] { auto b = good; b.cipher = "aes"; return b; }, "Failed to decrypt: unknown cipher: aes"},
      {[&] { auto b = good; b.kdf_params.erase("memlimit"); return b; },
       "Failed to decrypt: failed to parse KDF parameters: missing field `memlimit`"},
      {[&] { auto b = good; b.kdf = "scrypt"; b.kdf_params = toml::table{{"n", 3}, {"r", 8}, {"p", 1}}; return b; },
       "Failed to decrypt: failed to parse KDF parameters: not a power of two"},
      {[&] { auto b = good; b.salt.resize(16); return b; }, "Failed to decrypt: incorrect salt length"},
      {[&] { auto b = good; b.iv.resize(12); return b; }, "Failed to decrypt: incorrect nonce length"},
      {[&] { auto b = good; b.mac.resize(15); return b; }, "Failed to decrypt: incorrect MAC length"},
      {[&] { auto b = good; b.ciphertext[0] ^= 1; return b; }, "Failed to decrypt: incorrect password or corrupted box"},
      {[&] { return sealed_text("accessToken = \"\xff\""); },
       "Failed to decode encrypted value: invalid utf-8 sequence of 1 bytes from index 15"},
      {[&] { return sealed_text("accessToken = \"\xe2\x82"); },
       "Failed to decode encrypted value: incomplete utf-8 byte sequence from index 15"},
      {[&] { return sealed_text("accessToken = \"a\"\n[selectedProfile]\nid = \"i\"\nname = \"n\"\n"); },
       "Failed to decode: missing field `clientToken`"},
  };
  for (const auto& [make, message] : cases) {
    auto opened = decrypt_last_login(make(), "pw");
    ASSERT_FALSE(opened) << message;
    EXPECT_EQ(LauncherError(opened.error()).message(), "Launcher information file error: " + message);
  }
}

}  // namespace
}  // namespace virovudized
