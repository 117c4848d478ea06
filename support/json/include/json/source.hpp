#pragma once
// The stream of tokens that readers pull, from a body (Tokenizer) or from a generic value (ValueSource).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace json {

enum class TokenKind : std::uint8_t {
  BeginObject, EndObject, BeginArray, EndArray, Key, String, Unsigned, Signed, Float, Bool, Null
};

struct Token {
  TokenKind kind = TokenKind::Null;
  std::size_t begin = 0;  // byte offsets of the token in the body; zero for a generic value
  std::size_t end = 0;
  std::string_view text = {};  // Key and String: the decoded text, valid until the next token is pulled
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  bool bool_value = false;
  std::optional<std::size_t> size = {};  // BeginArray and BeginObject: the entry count, where it is known ahead
};

class Source {
 public:
  virtual ~Source() = default;
  // The next token; a body's syntax failures carry their position.
  virtual std::expected<Token, Error> next() = 0;
  // Skips the value of the key just pulled, whatever it holds.
  virtual std::expected<void, Error> skip_value() = 0;
  // Closes an array of which `taken` elements were pulled; a further element fails.
  virtual std::expected<void, Error> end_array(std::size_t taken) = 0;
  // A failure at a byte offset of the body (without position for a generic value).
  virtual Error error_at(std::string text, std::size_t offset) const = 0;
};

}  // namespace json
