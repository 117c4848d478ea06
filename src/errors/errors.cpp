/*
 * Renders both launcher error types as a user message, a debug string and the underlying cause.
 * Each rendering is a std::visit over the variant value_ with one lambda per alternative, joined
 * by Overloaded. LauncherError wraps lower errors such as request, zip, backup and file failures,
 * while LauncherInfoError wraps file, codec and encryption failures.
 */
#include "errors/errors.hpp"

#include <fmt/format.h>

#include "codec/quote.hpp"

namespace virovudized {
namespace {

// Inherits every given lambda and pulls in all their call operators, so one object overloads on
// each alternative type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// The deduction guide lets Overloaded{...} be built from lambdas without naming their closure
// types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Each message is a fixed English prefix followed by the wrapped error's own message; NotDir has
// no inner error and shows its path unquoted.
std::string LauncherInfoError::message() const {
  return std::visit(
      Overloaded{
          [](const FileError& e) { return "Failed to load from file: " + e.error.message(); },
          [](const DecodingError& e) { return "Failed to decode: " + e.error.message(); },
          [](const EncodingError& e) { return "Failed to encode: " + e.error.message(); },
          [](const NotDir& e) { return "State directory is file: " + codec::plain_path(e.path); },
          [](const EncryptEncodeError& e) { return "Failed to encode encrypted value: " + e.error.message(); },
          [](const EncryptDecodeError& e) { return "Failed to decode encrypted value: " + e.error.message(); },
          [](const SealError& e) { return "Failed to encrypt: " + e.error.message(); },
          [](const UnSealError& e) { return "Failed to decrypt: " + e.error.message(); },
      },
      value_);
}

// Debug strings name the alternative and nest the inner error's debug form; text fields and paths
// are quoted, so empty or spaced values stay visible.
std::string LauncherInfoError::debug() const {
  return std::visit(
      Overloaded{
          [](const FileError& e) { return "FileError(" + e.error.debug() + ")"; },
          [](const DecodingError& e) { return "DecodingError(" + codec::quoted(e.error.text) + ")"; },
          [](const EncodingError& e) { return "EncodingError(" + codec::quoted(e.error.text) + ")"; },
          [](const NotDir& e) { return "NotDir(" + codec::quoted_path(e.path) + ")"; },
          [](const EncryptEncodeError& e) { return "EncryptEncodeError(" + e.error.debug() + ")"; },
          [](const EncryptDecodeError& e) { return "EncryptDecodeError(" + e.error.debug() + ")"; },
          [](const SealError& e) { return "SealError(" + e.error.debug() + ")"; },
          [](const UnSealError& e) { return "UnSealError(" + e.error.debug() + ")"; },
      },
      value_);
}

// Returns a pointer to the wrapped error as the cause; NotDir carries only a path, so it yields
// monostate.
ErrorSource LauncherInfoError::source() const {
  return std::visit(
      Overloaded{
          [](const FileError& e) -> ErrorSource { return &e.error; },
          [](const DecodingError& e) -> ErrorSource { return &e.error; },
          [](const EncodingError& e) -> ErrorSource { return &e.error; },
          [](const NotDir&) -> ErrorSource { return std::monostate{}; },
          [](const EncryptEncodeError& e) -> ErrorSource { return &e.error; },
          [](const EncryptDecodeError& e) -> ErrorSource { return &e.error; },
          [](const SealError& e) -> ErrorSource { return &e.error; },
          [](const UnSealError& e) -> ErrorSource { return &e.error; },
      },
      value_);
}

// Alternatives without an inner error wrap their literal in std::string, because std::visit needs
// every lambda to return the same type and a bare literal would be const char*.
std::string LauncherError::message() const {
  return std::visit(
      Overloaded{
          [](const RequestErr& e) { return "Request to server failed: " + e.error.message(); },
          [](const InfoErr& e) { return "Launcher information file error: " + e.error.message(); },
          [](const NoClientVersion&) { return std::string("There is no client version found in server response"); },
          [](const NoClientLink&) { return std::string("There is no client link found in server response"); },
          [](const FileErr& e) { return "Failed IO operation: " + e.error.message(); },
          [](const ZipErr& e) { return "Failed zip operation: " + e.error.message(); },
          [](const BackupErr& e) { return "Failed backup: " + e.error.message(); },
          [](const ExpectedVersionInfo& e) { return "Cannot find launcher meta information in " + e.text; },
          [](const ExpectedProfile&) { return std::string("Server doesn't provide profile for login"); },
          [](const YggdrasilError& e) { return "Authentification server error " + e.error.message(); },
          [](const PasswordsAreNotMatched&) { return std::string("Passwords are not matched, try again"); },
          [](const InvalidStateDir& e) { return "State directory is invalid: " + e.text; },
      },
      value_);
}

// Follows message()'s cases one for one, with the alternative's name in place of the prose prefix.
std::string LauncherError::debug() const {
  return std::visit(
      Overloaded{
          [](const RequestErr& e) { return "RequestErr(" + e.error.debug() + ")"; },
          [](const InfoErr& e) { return "InfoErr(" + e.error.debug() + ")"; },
          [](const NoClientVersion&) { return std::string("NoClientVersion"); },
          [](const NoClientLink&) { return std::string("NoClientLink"); },
          [](const FileErr& e) { return "FileErr(" + e.error.debug() + ")"; },
          [](const ZipErr& e) { return "ZipErr(" + e.error.debug() + ")"; },
          [](const BackupErr& e) { return "BackupErr(" + e.error.debug() + ")"; },
          [](const ExpectedVersionInfo& e) { return "ExpectedVersionInfo(" + codec::quoted(e.text) + ")"; },
          [](const ExpectedProfile&) { return std::string("ExpectedProfile"); },
          [](const YggdrasilError& e) { return "YggdrasilError(" + e.error.debug() + ")"; },
          [](const PasswordsAreNotMatched&) { return std::string("PasswordsAreNotMatched"); },
          [](const InvalidStateDir& e) { return "InvalidStateDir(" + codec::quoted(e.text) + ")"; },
      },
      value_);
}

// The generic lambda loses to the exact non-template overloads, so only the six alternatives
// without an inner error reach it and get monostate; a new alternative wrapping an error needs its
// own case here, or its cause is dropped.
ErrorSource LauncherError::source() const {
  return std::visit(
      Overloaded{
          [](const RequestErr& e) -> ErrorSource { return &e.error; },
          [](const InfoErr& e) -> ErrorSource { return &e.error; },
          [](const FileErr& e) -> ErrorSource { return &e.error; },
          [](const ZipErr& e) -> ErrorSource { return &e.error; },
          [](const BackupErr& e) -> ErrorSource { return &e.error; },
          [](const YggdrasilError& e) -> ErrorSource { return &e.error; },
          [](const auto&) -> ErrorSource { return std::monostate{}; },
      },
      value_);
}

}  // namespace virovudized
