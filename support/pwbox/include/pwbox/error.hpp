#pragma once
// The password-box container's error: the text the user sees, e.g. "incorrect password or corrupted box".

#include <string>

namespace pwbox {

struct Error {
  std::string text;

  std::string message() const { return text; }
  std::string debug() const { return "Error(\"" + text + "\")"; }
};

}  // namespace pwbox
