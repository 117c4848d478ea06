#pragma once
// A reading failure: its text and, when it was met while reading a body, where the reader stopped.

#include <cstddef>
#include <optional>
#include <string>

namespace json {

struct Position {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // bytes since the start of the line
  bool operator==(const Position&) const = default;
};

struct Error {
  std::string text;
  std::optional<Position> position;  // absent for a failure found in a generic value

  // The text, then " at line L column C" when there is a position.
  std::string message() const;
};

}  // namespace json
