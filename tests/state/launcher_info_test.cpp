/*
 * Tests reading and writing of the launcher state file, a TOML document with a client version
 * string and an optional lastLogin password box. Each StateFile test works in a fresh scratch
 * folder. It either writes text into `.virovudized` and parses it with read_launcher_info, or
 * saves a LauncherInfo and compares the bytes on disk with kSignedInText. signed_in() and
 * kSignedInText describe the same record, so most cases build good or bad input by replacing one
 * substring of that text. Failures are checked by exact message, and content faults carry the
 * prefix "Failed to decode: ".
 */
#include "state/launcher_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <random>

#include "support/scratch.hpp"
#ifndef _WIN32
#include "support/stick_mount.hpp"
#include "unprivileged.hpp"
#endif
#include "support/os_error.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::read_file;
using testsupport::write_file;

// Concatenates piece count times, so repeat("ab", 2) is "abab" and a count of zero or less gives
// an empty string.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// These are the hex forms of the byte vectors in signed_in(). For example, 16 bytes of 0xab give
// 32 characters, 32 bytes of 0x01 give 64, and 24 bytes of 0xf0 give 48.
const std::string kMac = repeat("ab", 16), kSalt = repeat("01", 32), kIv = repeat("f0", 24);

// This is the reference signed-in record. kSignedInText is its exact serialized form, so the two
// must change together.
LauncherInfo signed_in() {
  PasswordBox box{.ciphertext = {0xde, 0xad, 0xbe, 0xef},
                  .mac = pwbox::Bytes(16, 0xab),
                  .kdf = "scrypt-nacl",
                  .cipher = "xsalsa20-poly1305",
                  .salt = pwbox::Bytes(32, 0x01),
                  .kdf_params = toml::table{{"opslimit", 524288}, {"memlimit", 16777216}},
                  .iv = pwbox::Bytes(24, 0xf0)};
  // The version keeps both a prerelease and a build part, and the round-trip test checks that
  // to_string gives both back.
  return {*semver::parse("1.2.3-rc.1+b7"), std::move(box)};
}

// This is the exact text the writer must produce. Client comes first, then the box fields, then
// kdfparams with salt first and the other parameters in alphabetical order, then cipherparams.
// Every byte-for-byte comparison fixes this layout.
const std::string kSignedInText = "client = \"1.2.3-rc.1+b7\"\n"
                                  "\n"
                                  "[lastLogin]\n"
                                  "ciphertext = \"deadbeef\"\n"
                                  "mac = \"" + kMac + "\"\n"
                                  "kdf = \"scrypt-nacl\"\n"
                                  "cipher = \"xsalsa20-poly1305\"\n"
                                  "\n"
                                  "[lastLogin.kdfparams]\n"
                                  "salt = \"" + kSalt + "\"\n"
                                  "memlimit = 16777216\n"
                                  "opslimit = 524288\n"
                                  "\n"
                                  "[lastLogin.cipherparams]\n"
                                  "iv = \"" + kIv + "\"\n";

// Replaces only the first occurrence. `from` must be present, because replace throws
// std::out_of_range when find returns npos.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

// The value of a result that must have succeeded.
template <class T>
T ok(std::expected<T, LauncherInfoError> result) {
  // The streamed message is evaluated only when the check fails, so error() is called only on a
  // failed result. On failure a default T is returned, so the caller's comparison fails instead of
  // dereferencing an empty expected.
  EXPECT_TRUE(result) << result.error().message();
  return result ? *std::move(result) : T{};
}

// Each test gets its own ScratchFolder. read() overwrites the state file with the given text
// before parsing, so one test can try many inputs in sequence.
class StateFile : public ::testing::Test {
 protected:
  fs::path file() const { return folder.path() / ".virovudized"; }
  std::expected<LauncherInfo, LauncherInfoError> read(std::string_view text) const {
    write_file(file(), text);
    return read_launcher_info(file());
  }
  // Lists the folder's direct entries. Tests compare this with a one-element vector to show that a
  // save leaves nothing beside the state file.
  std::vector<fs::path> entries() const { return {fs::directory_iterator(folder.path()), fs::directory_iterator()}; }
  testsupport::ScratchFolder folder;
};

TEST_F(StateFile, SignedInRecordIsWrittenInItsLayoutAndReadsBackEqual) {
  // save_launcher_info takes the folder, not the file, and names the state file itself.
  ASSERT_TRUE(save_launcher_info(folder.path(), signed_in()));
  EXPECT_EQ(read_file(file()), kSignedInText);
  EXPECT_EQ(entries(), std::vector<fs::path>{file()});  // no temporary file left behind
  // load_launcher_info yields an optional inside the expected, where empty means no state file,
  // hence the double dereference below.
  auto loaded = load_launcher_info(folder.path());
  ASSERT_TRUE(loaded && *loaded) << loaded.error().message();
  EXPECT_EQ(**loaded, signed_in());
  EXPECT_EQ((*loaded)->client.to_string(), "1.2.3-rc.1+b7");
}

TEST_F(StateFile, ClientAloneIsOneLine) {
  const LauncherInfo info{*semver::parse("1.0.0"), std::nullopt};
  // write_launcher_info takes the file path itself. With no last login, no lastLogin table is
  // written at all.
  ASSERT_TRUE(write_launcher_info(file(), info));
  EXPECT_EQ(read_file(file()), "client = \"1.0.0\"\n");
  EXPECT_EQ(ok(read_launcher_info(file())), info);
}

// Each form must parse to the same record as kSignedInText. The forms are uppercase hex, comments
// with CRLF line ends, literal strings with extra blanks, one inline table placed before client,
// and dotted keys instead of subtables.
TEST_F(StateFile, OtherTomlFormsOfTheSameContentAreRead) {
  const std::string forms[] = {
      replaced(kSignedInText, "deadbeef", "DEADbeef"),
      replaced(replaced(kSignedInText, "client = \"1.2.3-rc.1+b7\"\n", "# state\r\nclient   =   '1.2.3-rc.1+b7'\r\n"),
               "[lastLogin]\n", "[lastLogin] # box\n"),
      "lastLogin = { ciphertext = \"deadbeef\", mac = \"" + kMac + "\", kdf = \"scrypt-nacl\", cipher = "
      "\"xsalsa20-poly1305\", kdfparams = { opslimit = 524288, memlimit = 16777216, salt = \"" + kSalt +
      "\" }, cipherparams = { iv = \"" + kIv + "\" } }\nclient = \"1.2.3-rc.1+b7\"\n",
      "client = \"1.2.3-rc.1+b7\"\n[lastLogin]\nciphertext = \"deadbeef\"\nmac = \"" + kMac +
      "\"\nkdf = \"scrypt-nacl\"\ncipher = \"xsalsa20-poly1305\"\nkdfparams.salt = \"" + kSalt +
      "\"\nkdfparams.memlimit = 16777216\nkdfparams.opslimit = 524288\ncipherparams.iv = \"" + kIv + "\"\n",
  };
  for (const auto& text : forms) {
    auto info = read(text);
    ASSERT_TRUE(info) << text << info.error().message();
    EXPECT_EQ(*info, signed_in()) << text;
  }
}

// Unknown keys of any TOML type are dropped at the top level and inside lastLogin. Inside
// kdfparams, however, every key other than salt is kept in kdf_params.
TEST_F(StateFile, UnknownKeysAreSkippedAndOnlyKdfParametersAreKept) {
  std::string text = "extra = [1, {a = 2}]\n" + kSignedInText;
  text = replaced(text, "cipher = ", "note = 1979-05-27\ncipher = ");
  text = replaced(text, "opslimit = 524288\n", "opslimit = 524288\nzeta = \"z\"\nextra = { deep = [1.5] }\n");
  text += "tag = true\n";
  auto info = read(text);
  ASSERT_TRUE(info) << info.error().message();
  const toml::table expected_params{
      {"opslimit", 524288}, {"memlimit", 16777216}, {"zeta", "z"}, {"extra", toml::table{{"deep", toml::array{1.5}}}}};
  EXPECT_EQ(info->last_login->kdf_params, expected_params);

  // Writing back puts the kept parameters in alphabetical order after salt, with extra as an
  // inline table that has blanks inside its array. The note key, the tag key and the top-level
  // extra are gone.
  ASSERT_TRUE(write_launcher_info(file(), *info));
  EXPECT_EQ(read_file(file()), replaced(replaced(kSignedInText, "salt = \"" + kSalt + "\"\n",
                                        "salt = \"" + kSalt + "\"\nextra = { deep = [ 1.5 ] }\n"),
                                   "opslimit = 524288\n", "opslimit = 524288\nzeta = \"z\"\n"));
  EXPECT_EQ(ok(read_launcher_info(file())), *info);
}

// kdf and cipher are stored as given, and kdfparams does not have to hold the scrypt-nacl limits.
// No check ties the parameters to the named suite.
TEST_F(StateFile, OtherSuitesLoadUnexamined) {
  auto info = read(replaced(replaced(replaced(kSignedInText, "\"scrypt-nacl\"", "\"scrypt\""),
                                     "memlimit = 16777216\nopslimit = 524288\n", "n = 16384\np = 1\nr = 8\n"),
                            "xsalsa20-poly1305", "chacha20-poly1305"));
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->last_login->kdf, "scrypt");
  EXPECT_EQ(info->last_login->cipher, "chacha20-poly1305");
  // Empty hex strings decode to empty byte vectors and "00" to one zero byte. Even a kdf of "?" is
  // accepted.
  EXPECT_EQ(read("client = \"1.0.0\"\n[lastLogin]\nciphertext = \"\"\nmac = \"00\"\nkdf = \"?\"\ncipher = \"\"\n"
                 "kdfparams = { salt = \"\" }\ncipherparams = { iv = \"\" }\n")
                ->last_login->mac,
            pwbox::Bytes{0});
}

TEST_F(StateFile, BadContentIsADecodingError) {
  // Each entry pairs an input with the exact message after the prefix, including the key path and
  // a one-based line and column. The UTF-8 indexes are byte offsets: the first line "client =
  // \"1.0.0\"\n" is 17 bytes, so the 0xff after it sits at index 17.
  const std::pair<std::string, std::string> exact[] = {
      {"", "missing field `client`"},
      {"client = \"1.0.0\"\n\xff", "invalid utf-8 sequence of 1 bytes from index 17"},
      {"client = \"1.0.0\xe2\x82", "incomplete utf-8 byte sequence from index 15"},
      {"client = \"1.2\"", "expected more input for key `client` at line 1 column 10"},
      {"client = 1", "invalid type: integer `1`, expected a string for key `client` at line 1 column 10"},
      {"client = \"1.0.0\"\nlastLogin = 5", "invalid type: integer `5`, expected struct PasswordBox for key `lastLogin` at line 2 column 13"},
      {replaced(kSignedInText, kSalt, kSalt + "0"), "Odd number of digits for key `lastLogin.kdfparams.salt` at line 10 column 8"},
      {replaced(kSignedInText, kMac, "abg" + kMac.substr(3)), "Invalid character 'g' at position 2 for key `lastLogin.mac` at line 5 column 7"},
      {replaced(kSignedInText, "\"" + kIv + "\"", "[1]"), "invalid type: sequence, expected hex-encoded byte array for key `lastLogin.cipherparams.iv` at line 15 column 6"},
      {replaced(kSignedInText, "\"scrypt-nacl\"", "false"), "invalid type: boolean `false`, expected a string for key `lastLogin.kdf` at line 6 column 7"},
      {replaced(kSignedInText, "mac = \"" + kMac + "\"\n", ""), "missing field `mac` for key `lastLogin` at line 3 column 1"},
      {replaced(kSignedInText, "salt = \"" + kSalt + "\"\n", ""), "missing field `salt` for key `lastLogin.kdfparams` at line 9 column 1"},
  };
  for (const auto& [text, message] : exact) {
    auto info = read(text);
    ASSERT_FALSE(info) << text;
    EXPECT_EQ(info.error().message(), "Failed to decode: " + message) << text;
  }
  // Syntax errors and cut-off files carry the TOML reader's own message.
  const std::string syntax[] = {"client = ", kSignedInText.substr(0, 60)};
  for (const auto& text : syntax) {
    auto info = read(text);
    ASSERT_FALSE(info) << text;
    EXPECT_THAT(info.error().message(), StartsWith("Failed to decode: ")) << text;
    // Checks that the error is of the DecodingError kind, not only that its text looks like one.
    EXPECT_NE(info.error().get<LauncherInfoError::DecodingError>(), nullptr);
  }
}

// A key given twice is always reported as a duplicate field. This holds for basic or literal
// quotes, a unicode escape, a repeated header, a dotted key that clashes with a header or inline
// table, a repeat inside kdfparams, or a repeat in an array of inline tables. The column points at
// the repeated key, or inside the header's brackets.
TEST_F(StateFile, RepeatedKeysAreNamedAsFields) {
  const std::string header = "client = \"1.0.0\"\n";
  const std::pair<std::string, std::string> cases[] = {
      {header + "client = \"1.0.0\"\n", "duplicate field `client` at line 2 column 1"},
      {R"("client" = "1.0.0")" "\n" R"('client' = "1.0.0")", "duplicate field `client` at line 2 column 1"},
      {header + R"("cli\u0065nt" = "2.0.0")", "duplicate field `client` at line 2 column 1"},
      {header + "[lastLogin]\n[lastLogin]\n", "duplicate field `lastLogin` at line 3 column 2"},
      {header + "lastLogin.kdf = \"a\"\n[lastLogin]\n", "duplicate field `lastLogin` at line 3 column 2"},
      {header + "lastLogin = {}\nlastLogin.kdf = \"a\"\n", "duplicate field `lastLogin` at line 3 column 1"},
      {replaced(kSignedInText, "cipher = ", "kdf = \"x\"\ncipher = "),
       "duplicate field `kdf` for key `lastLogin` at line 7 column 1"},
      {header + R"(lastLogin.kdf = "a")" "\n" R"(lastLogin . "kdf" = "b")",
       "duplicate field `kdf` for key `lastLogin` at line 3 column 13"},
      {header + R"(lastLogin = { kdf = "a", kdf = "b" })", "duplicate field `kdf` for key `lastLogin` at line 2 column 26"},
      {replaced(kSignedInText, "opslimit", "salt"), "duplicate field `salt` for key `lastLogin.kdfparams` at line 12 column 1"},
      {header + "x = [{ a = 1, b = 2 }, { a = 1, a = 2 }]\n", "duplicate field `a` for key `x` at line 2 column 33"},
  };
  for (const auto& [text, message] : cases) {
    auto info = read(text);
    ASSERT_FALSE(info) << text;
    EXPECT_EQ(info.error().message(), "Failed to decode: " + message) << text;
  }
}

// None of these bodies is a duplicate. Each [[x]] entry gets its own x.y, a parent table may
// follow its child, a quoted "a.b" is one key distinct from dotted a.b, and brackets or braces
// inside strings and comments do not count. The header adds a UTF-8 byte order mark and CRLF line
// ends.
TEST_F(StateFile, LegalRedefinitionsAndBracketsInTextAreNoFault) {
  const std::string header = "\xEF\xBB\xBF# [[[{{{ comment\r\nclient = \"1.0.0\"\r\n";
  const std::string bodies[] = {
      "[[x]]\na = 1\n[x.y]\nb = 1\n[[x]]\na = 2\n[x.y]\nb = 2\n",
      "[a.b]\n[a]\nc = 1\n[a.d]\n",
      "a.b = 1\na.c = 2\n[a.d]\n",
      R"("a.b" = 1)" "\na.b = 2\n'a'.c = 3\n",
      "x = [{ a = 1 }, { a = 1 }, [ { a = [1, 2] } ]]\nt = { a.b = 1, a.c = { d = 2 } }\n",
      "when = 1979-05-27 07:32:00Z\nday = 1979-05-27\nf = [1.5, -inf, 0xff_ff]\n",
      R"(s = """ [[{ "" \""" )" "\n" R"( ]]""""")" "\n" R"(l = '''[{ ''''')" "\n" R"(q = "a\"[{")" "\n" R"(w = 'b[{\')" "\n",
  };
  for (const auto& body : bodies) {
    auto info = read(header + body);
    ASSERT_TRUE(info) << body << info.error().message();
    EXPECT_EQ(info->client.to_string(), "1.0.0");
  }
}

// The decoder refuses nesting past a depth limit instead of recursing without bound. The position
// is where the limit is crossed. For example, "x = " plus brackets fails at column 104, the
// hundredth bracket (columns 5 to 104), and stays there even with 1 << 19 brackets.
TEST_F(StateFile, DeepNestingIsADecodingErrorNotACrash) {
  // dotted(n) writes one key of n parts, so dotted(3) is "a.a.b = 1".
  const auto dotted = [](int parts) { return repeat("a.", parts - 1) + "b = 1\n"; };
  const std::string client = "client = \"1.6.0\"\n";
  const std::string deep = "nesting deeper than 100 levels";
  const std::pair<std::string, std::string> cases[] = {
      {client + dotted(60000), deep + " at line 2 column 1"},  // about 120 KB
      {client + dotted(101), deep + " at line 2 column 1"},
      {client + "[" + repeat("a.", 100) + "b]\n", deep + " at line 2 column 1"},
      {client + "x = " + repeat("{ a = ", 200), deep + " at line 2 column 599"},
      {client + "x = " + repeat("[", 300), deep + " at line 2 column 104"},
      {client + "[t]\nx = { " + repeat("a.", 98) + "b = 1 }\n", deep + " at line 3 column 7"},
      {client + "x = " + repeat("[", 1 << 19), deep + " at line 2 column 104"},
  };
  for (const auto& [text, message] : cases) {
    auto info = read(text);
    ASSERT_FALSE(info) << text.substr(0, 80);
    EXPECT_EQ(info.error().message(), "Failed to decode: " + message) << text.substr(0, 80);
  }
  // One part fewer than the failing dotted(101) case parses.
  EXPECT_TRUE(read(client + dotted(100))) << "the deepest nesting accepted";
}

// The size check runs before parsing. A file of exactly 1 << 20 (1048576) bytes is read. One byte
// more is refused with the size message even though the extra byte sits in a comment, and a 3 MiB
// unterminated string is refused by size, not by syntax.
TEST_F(StateFile, FilesAboveOneMebibyteAreRefusedUnread) {
  const std::string client = "client = \"1.0.0\"\n#";
  // The trailing '#' opens a comment, and the 'x' padding makes the whole file exactly 1048576
  // bytes long.
  const std::string largest = client + std::string((1 << 20) - client.size(), 'x');
  EXPECT_TRUE(read(largest));
  for (const std::string& text : {largest + "x", "client = \"" + std::string(3 << 20, '1')}) {
    auto info = read(text);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message(), "Failed to decode: larger than 1048576 bytes");
  }
}

#ifndef _WIN32
// POSIX modes, the umask, links and a privilege drop: the Windows build keeps owner-only access through
// the profile folder's inherited ACL and has no umask or uid to drop to.
TEST_F(StateFile, SavedFileIsForItsOwnerAloneAndLinksAreWrittenThrough) {
  // With the umask at zero, the mode the saver sets is seen unchanged. The old umask is restored
  // at the end.
  const mode_t umask_before = ::umask(0);
  const fs::path linked = folder.path() / "elsewhere" / "real-state";
  fs::create_directories(linked.parent_path());
  // Three starting states: no file, a world-writable file, and a symlink to a world-writable file
  // in another folder. After each save the written file must be owner read and write only.
  const std::function<void()> before[] = {
      [] {},
      [&] { write_file(file(), "old"), fs::permissions(file(), fs::perms::all); },
      [&] { write_file(linked, "old"), fs::permissions(linked, fs::perms::all), fs::create_symlink(linked, file()); },
  };
  for (const auto& make : before) {
    fs::remove(file());
    make();
    ASSERT_TRUE(save_launcher_info(folder.path(), signed_in()));
    // When the state file is a link, the save writes to the target and keeps the link, so content
    // and mode are checked on the target.
    const fs::path written = fs::is_symlink(file()) ? linked : file();
    EXPECT_EQ(read_file(written), kSignedInText);
    EXPECT_EQ(fs::status(written).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(fs::directory_iterator(linked.parent_path())->path(), linked);  // no temporary file left there
  ::umask(umask_before);
}

// A stick formatted FAT32 holds no modes: the state file is written with what the mount gives.
TEST_F(StateFile, AFileSystemWithoutModesGetsTheStateFileAllTheSame) {
  // Skips unless a real FAT32 stick can be mounted, because the point is a file system that holds
  // no modes.
  const testsupport::StickMount stick(folder.path() / "stick", testsupport::StickFormat::Fat32);
  if (!stick.mounted()) GTEST_SKIP() << "no FAT32 mount here (needs dosfstools, fusefat and /dev/fuse)";
  // The first pass starts with no state file and the second with an existing one. Either way the
  // save succeeds and the stick holds exactly one entry afterwards.
  for (const char* before : {"", "client = \"0.1.0\"\n"}) {
    if (*before) write_file(stick.path() / ".virovudized", before);
    ASSERT_TRUE(save_launcher_info(stick.path(), signed_in())) << before;
    EXPECT_EQ(ok(load_launcher_info(stick.path())), std::optional(signed_in())) << before;
    EXPECT_EQ(std::distance(fs::directory_iterator(stick.path()), fs::directory_iterator()), 1) << before;
  }
}

// The folder becomes read-only to the unprivileged user, so nothing new can be created beside the
// state file. The write as that user must therefore rewrite the existing file in place. The helper
// returns false when this setup is impossible.
TEST_F(StateFile, ReadOnlyFolderGetsTheStateFileRewrittenInPlace) {
  write_file(file(), "client = \"0.1.0\"\n");
  if (!testsupport::make_read_only_folder_with_own_file(folder.path(), folder.path(), file()))
    GTEST_SKIP() << "needs root and a scratch folder that others can reach";
  EXPECT_TRUE(testsupport::passes_as_nobody([&] { return write_launcher_info(file(), signed_in()).has_value(); }));
  EXPECT_EQ(read_file(file()), kSignedInText);
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(), std::vector<fs::path>{file()});
}

#endif

// Fuzzes the reader with a fixed seed, so every run repeats. Odd rounds mangle kSignedInText, and
// even rounds start from 1 to 64 NUL bytes. Four bytes are then overwritten and the text is cut to
// a random length, possibly empty. Success is allowed, but any failure must be a decoding error.
TEST_F(StateFile, RandomAndMangledBytesNeverCrash) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 2 ? kSignedInText : std::string(1 + random() % 64, '\0');
    // text is never empty here, so the modulus is never zero.
    for (int flips = 0; flips < 4; ++flips) text[random() % text.size()] = static_cast<char>(random());
    text.resize(random() % (text.size() + 1));
    auto info = read(text);
    if (!info) {
      EXPECT_THAT(info.error().message(), StartsWith("Failed to decode: "));
    }
  }
}

// A missing folder and a folder without the state file both load as no record. A path that is a
// file, and a missing path given to save, are both refused with the same message, and the missing
// folder is not created.
TEST_F(StateFile, LoadAndSaveLookAtTheFolderFirst) {
  const fs::path missing = folder.path() / "missing";
  EXPECT_EQ(ok(load_launcher_info(missing)), std::nullopt);
  EXPECT_EQ(ok(load_launcher_info(folder.path())), std::nullopt);

  const fs::path plain_file = folder.path() / "plain";
  write_file(plain_file, "");
  const std::string not_dir = "State directory is file: " + plain_file.string();
  EXPECT_EQ(load_launcher_info(plain_file).error().message(), not_dir);
  EXPECT_EQ(save_launcher_info(plain_file, signed_in()).error().message(), not_dir);
  EXPECT_EQ(save_launcher_info(missing, signed_in()).error().message(), "State directory is file: " + missing.string());
  EXPECT_FALSE(fs::exists(missing));

  // A folder in the state file's place makes loading fail with the OS error text. Saving fails
  // with a FileError, and the save's temporary file is removed.
  fs::create_directory(file());  // the state file is a folder
  EXPECT_EQ(load_launcher_info(folder.path()).error().message(),
            "Failed to load from file: " + testsupport::os_error_text(testsupport::os_codes.is_a_folder,
                                                                      "Is a directory (os error 21)"));
  auto saved = save_launcher_info(folder.path(), signed_in());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().get<LauncherInfoError::FileError>(), nullptr);
  EXPECT_EQ(entries().size(), 2u);  // the folder and `plain`: the temporary file is gone
}

// Key matching is exact, so "Client" maps to Ignored. parse_client_version trims blanks around the
// version and rejects a value that is not a string with a type message.
TEST(ClientVersionAndKeys, MatchAndParse) {
  EXPECT_EQ(match_launcher_info_key("client"), LauncherInfoKey::Client);
  EXPECT_EQ(match_launcher_info_key("lastLogin"), LauncherInfoKey::LastLogin);
  EXPECT_EQ(match_launcher_info_key("Client"), LauncherInfoKey::Ignored);
  EXPECT_EQ(parse_client_version(toml::value<std::string>(" 2.0.0 "))->to_string(), "2.0.0");
  EXPECT_EQ(parse_client_version(toml::value<double>(2.0)).error(), "invalid type: floating point `2.0`, expected a string");
}

}  // namespace
}  // namespace virovudized
