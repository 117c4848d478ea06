#pragma once
// A generic JSON value. Objects keep their members in body order, repeated keys included, so that a
// record read from the value still sees a key given twice.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/source.hpp"

namespace json {

struct Member;

struct Value {
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;
  // Numbers as the body has them: an integer without fraction or exponent is unsigned when it fits
  // 64 bits, signed when negative and fitting; any other number is floating point.
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;  // first alternative: null
  bool operator==(const Value&) const = default;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

// Reads one value (and nothing after it) from the tokens.
std::expected<Value, Error> parse_value(Source& source);
// A whole body: one value, then only whitespace.
std::expected<Value, Error> parse(std::string_view body);

// The tokens of a value, for the readers; failures carry no position.
class ValueSource final : public Source {
 public:
  explicit ValueSource(const Value& root) : root_(&root) {}

  std::expected<Token, Error> next() override;
  std::expected<void, Error> skip_value() override;
  std::expected<void, Error> end_array(std::size_t taken) override;
  Error error_at(std::string text, std::size_t offset) const override;

 private:
  struct Frame {
    const Value* container;
    std::size_t index = 0;
    bool expecting_value = false;
  };
  Token token_of(const Value& value);

  const Value* root_;
  bool started_ = false;
  std::vector<Frame> frames_;
};

}  // namespace json
