#pragma once
// The authentication server's error record: a code, a message for people and an optional cause.

#include <optional>
#include <string>

namespace yggdrasil {

struct Error {
  std::string error;
  std::string error_message;
  std::optional<std::string> cause;

  // The record a server sends for a user it does not know.
  static Error user_not_exists() { return {"UserNotExists", "Invalid credentials. User is not registered yet.", {}}; }

  // "{error}: {error_message}", then " caused by {cause}" when there is a cause.
  std::string message() const {
    std::string text = error + ": " + error_message;
    if (cause) text += " caused by " + *cause;
    return text;
  }
  std::string debug() const;

  // Records are the same error when their codes are equal byte for byte.
  bool operator==(const Error& other) const { return error == other.error; }
};

}  // namespace yggdrasil
