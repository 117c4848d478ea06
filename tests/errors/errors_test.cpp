/*
 * Checks the user-facing text, the cause chain and the debug form of the launcher's two error
 * types, LauncherError and its wrapped LauncherInfoError. Each test builds variants from their
 * payloads and compares message(), source() or debug() with fixed strings. Texts that depend on
 * the operating system come from os_error_text with os_codes, so the expected string follows the
 * platform the test runs on. A LauncherInfoError turns into the InfoErr variant of LauncherError,
 * which puts its own prefix before the inner message.
 */
#include "errors/errors.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "support/os_error.hpp"

namespace virovudized {
namespace {

using testsupport::os_codes;
using testsupport::os_error_text;

using IE = LauncherInfoError;
using LE = LauncherError;

// Each case pairs a built error with the exact text message() must return; the first two show the
// InfoErr prefix put before the inner info-error text, and the YggdrasilError pair shows an empty
// cause leaving out the "caused by" part.
TEST(LauncherErrorMessage, EachVariantReadsAsTheUserSeesIt) {
  const std::pair<LauncherError, std::string> cases[] = {
      {LE::InfoErr{IE::UnSealError{{"incorrect password or corrupted box"}}},
       "Launcher information file error: Failed to decrypt: incorrect password or corrupted box"},
      {IE(IE::NotDir{R"(C:\Games\.zozevozezad)"}),
       R"(Launcher information file error: State directory is file: C:\Games\.zozevozezad)"},
      {LE::YggdrasilError{{"E", "M", {}}}, "Authentification server error E: M"},
      {LE::YggdrasilError{{"E", "M", "C"}}, "Authentification server error E: M caused by C"},
      {LE::NoClientVersion{}, "There is no client version found in server response"},
      {LE::NoClientLink{}, "There is no client link found in server response"},
      {LE::ExpectedProfile{}, "Server doesn't provide profile for login"},
      {LE::PasswordsAreNotMatched{}, "Passwords are not matched, try again"},
      {LE::ExpectedVersionInfo{"/games/x"}, "Cannot find launcher meta information in /games/x"},
      {LE::InvalidStateDir{"Path /x is a existing file!"}, "State directory is invalid: Path /x is a existing file!"},
      {LE::FileErr{platform::IoError::from_os(os_codes.not_found)},
       "Failed IO operation: " + os_error_text(os_codes.not_found, "No such file or directory (os error 2)")},
      {LE::ZipErr{zip::Error::invalid("no end record")}, "Failed zip operation: invalid Zip archive"},
      {LE::ZipErr{zip::Error::from_io(platform::IoError::custom(platform::IoKind::InvalidData, "Invalid checksum"))},
       "Failed zip operation: Invalid checksum"},
      {LE::BackupErr{{fscopy::ErrorKind::AlreadyExists, "Path \"/a\" is exist"}}, "Failed backup: Path \"/a\" is exist"},
      {LE::RequestErr{{http::ErrorKind::Builder, {}, "relative URL without a base"}},
       "Request to server failed: builder error: relative URL without a base"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error.message(), expected);
}

// Each info variant puts a fixed prefix before its cause's text; the EncryptDecodeError payload
// {2, 1} comes out as an invalid UTF-8 sequence of 1 byte starting at index 2.
TEST(LauncherInfoErrorMessage, WrapsItsCauseText) {
  const std::pair<LauncherInfoError, std::string> cases[] = {
      {IE::FileError{platform::IoError::from_os(os_codes.access_denied)},
       "Failed to load from file: " + os_error_text(os_codes.access_denied, "Permission denied (os error 13)")},
      {IE::DecodingError{{"missing field `client`"}}, "Failed to decode: missing field `client`"},
      {IE::EncodingError{{"unsupported value"}}, "Failed to encode: unsupported value"},
      {IE::EncryptEncodeError{{"unknown KDF"}}, "Failed to encode encrypted value: unknown KDF"},
      {IE::EncryptDecodeError{{2, 1}}, "Failed to decode encrypted value: invalid utf-8 sequence of 1 bytes from index 2"},
      {IE::SealError{{"out of memory"}}, "Failed to encrypt: out of memory"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error.message(), expected);
}

// source() returns a variant of pointers, so the identity check below shows InfoErr hands out the
// address of its own stored error rather than a copy.
TEST(ErrorSourceChain, InfoErrOffersTheInnerErrorAndPlainVariantsNothing) {
  LauncherError wrapped = IE(IE::NotDir{"/x"});
  // std::get throws if source() holds another alternative, so this line also asserts which
  // alternative is returned.
  const auto* inner = std::get<const LauncherInfoError*>(wrapped.source());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner, &wrapped.get<LE::InfoErr>()->error);
  // NotDir carries no cause, so the chain ends here with monostate, as it does for the plain
  // variants in the loop.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(inner->source()));
  for (const LauncherError& plain : {LauncherError(LE::ExpectedVersionInfo{"x"}), LauncherError(LE::InvalidStateDir{"x"}),
                                     LauncherError(LE::NoClientLink{}), LauncherError(LE::PasswordsAreNotMatched{})})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plain.source()));
  // UnSealError keeps a pwbox::Error, so two steps of source() reach it and the chain goes past
  // the info error.
  LauncherError unseal = IE(IE::UnSealError{{"incorrect password or corrupted box"}});
  const auto* box = std::get<const pwbox::Error*>(std::get<const LauncherInfoError*>(unseal.source())->source());
  EXPECT_EQ(box->message(), "incorrect password or corrupted box");
}

// Variant names are printed with their payloads in parentheses, and strings are quoted with
// backslashes and quotes escaped, so C:\a becomes "C:\\a"; an empty cause prints as None.
TEST(ErrorDebugForm, NamesTheVariantAndItsPayload) {
  EXPECT_EQ(LauncherError(IE(IE::NotDir{R"(C:\a)"})).debug(), R"(InfoErr(NotDir("C:\\a")))");
  EXPECT_EQ(LauncherError(LE::NoClientVersion{}).debug(), "NoClientVersion");
  EXPECT_EQ(LauncherError(LE::InvalidStateDir{"bad \"x\""}).debug(), R"(InvalidStateDir("bad \"x\""))");
  EXPECT_EQ(LauncherError(LE::YggdrasilError{{"E", "M", {}}}).debug(),
            R"(YggdrasilError(Error { error: "E", error_message: "M", cause: None }))");
}

}  // namespace
}  // namespace virovudized
