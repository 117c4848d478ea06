#pragma once
// The launcher library's two error enumerations. LauncherInfoError is the error of the state file
// and the password box; it reaches callers inside LauncherError as InfoErr.

#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "codec/utf8.hpp"
#include "fscopy/error.hpp"
#include "http/error.hpp"
#include "platform/io_error.hpp"
#include "pwbox/error.hpp"
#include "yggdrasil/error.hpp"
#include "zip/error.hpp"

namespace virovudized {

// A message of the TOML reader or writer.
struct TomlError {
  std::string text;
  std::string message() const { return text; }
};

class LauncherInfoError;

// The cause that an error wraps, for callers that walk the chain; monostate when there is none.
using ErrorSource =
    std::variant<std::monostate, const platform::IoError*, const TomlError*, const pwbox::Error*,
                 const codec::Utf8Error*, const LauncherInfoError*, const http::Error*, const zip::Error*,
                 const fscopy::Error*, const yggdrasil::Error*>;

class LauncherInfoError {
 public:
  struct FileError { platform::IoError error; };
  struct DecodingError { TomlError error; };
  struct EncodingError { TomlError error; };
  struct NotDir { std::filesystem::path path; };
  struct EncryptEncodeError { pwbox::Error error; };
  struct EncryptDecodeError { codec::Utf8Error error; };
  struct SealError { pwbox::Error error; };
  struct UnSealError { pwbox::Error error; };
  using Value = std::variant<FileError, DecodingError, EncodingError, NotDir, EncryptEncodeError,
                             EncryptDecodeError, SealError, UnSealError>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  LauncherInfoError(V&& value) : value_(std::forward<V>(value)) {}

  const Value& value() const { return value_; }
  template <class V>
  const V* get() const { return std::get_if<V>(&value_); }

  std::string message() const;
  std::string debug() const;
  ErrorSource source() const;

 private:
  Value value_;
};

class LauncherError {
 public:
  struct RequestErr { http::Error error; };
  struct InfoErr { LauncherInfoError error; };
  struct NoClientVersion {};
  struct NoClientLink {};
  struct FileErr { platform::IoError error; };
  struct ZipErr { zip::Error error; };
  struct BackupErr { fscopy::Error error; };
  struct ExpectedVersionInfo { std::string text; };
  struct ExpectedProfile {};
  struct YggdrasilError { yggdrasil::Error error; };
  struct PasswordsAreNotMatched {};
  struct InvalidStateDir { std::string text; };
  using Value = std::variant<RequestErr, InfoErr, NoClientVersion, NoClientLink, FileErr, ZipErr, BackupErr,
                             ExpectedVersionInfo, ExpectedProfile, YggdrasilError, PasswordsAreNotMatched,
                             InvalidStateDir>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  LauncherError(V&& value) : value_(std::forward<V>(value)) {}
  // A state-file or password-box failure, passed on unchanged.
  LauncherError(LauncherInfoError error) : value_(InfoErr{std::move(error)}) {}

  const Value& value() const { return value_; }
  template <class V>
  const V* get() const { return std::get_if<V>(&value_); }

  std::string message() const;
  std::string debug() const;
  ErrorSource source() const;

 private:
  Value value_;
};

}  // namespace virovudized
