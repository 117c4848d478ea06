/*
 * Converts between a token stream and a Value tree. parse runs a Tokenizer through parse_value and
 * build, which recurse via build_array and build_object until each matching end token, then lets
 * the tokenizer's finish judge the rest of the text. ValueSource replays a tree as tokens:
 * token_of pushes a frame for each array or object it opens, and next pops that frame when it
 * gives the end token. Frames point into the tree, so the tree must stay alive and unchanged while
 * tokens are drawn.
 */
#include "json/value.hpp"

#include <fmt/format.h>

#include "json/tokenizer.hpp"

namespace json {
namespace {

std::expected<Value, Error> build(Source& source, const Token& first);

// Runs after BeginArray was read. Each token either closes the array or starts an element, so
// [1,[2]] yields 1, then a nested call that consumes 2 and its own EndArray.
std::expected<Value, Error> build_array(Source& source) {
  Value::Array elements;
  for (;;) {
    auto token = source.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (token->kind == TokenKind::EndArray) return Value{std::move(elements)};
    auto element = build(source, *token);
    if (!element) return element;
    elements.push_back(std::move(*element));
  }
}

// Reads a key token and a value in turn until EndObject. The key's kind is not checked; only its
// text is copied into an owned string. Members keep their arrival order.
std::expected<Value, Error> build_object(Source& source) {
  Value::Object members;
  for (;;) {
    auto key = source.next();
    if (!key) return std::unexpected(std::move(key.error()));
    if (key->kind == TokenKind::EndObject) return Value{std::move(members)};
    std::string name(key->text);
    auto token = source.next();
    if (!token) return std::unexpected(std::move(token.error()));
    auto value = build(source, *token);
    if (!value) return value;
    members.push_back({std::move(name), std::move(*value)});
  }
}

// `first` has already been taken from the source. Scalars are copied from the token field that
// matches its kind, while containers read on from the source.
std::expected<Value, Error> build(Source& source, const Token& first) {
  Value value;
  switch (first.kind) {
    case TokenKind::BeginArray: return build_array(source);
    case TokenKind::BeginObject: return build_object(source);
    case TokenKind::String: value.data.emplace<std::string>(first.text); break;
    case TokenKind::Unsigned: value.data = first.unsigned_value; break;
    case TokenKind::Signed: value.data = first.signed_value; break;
    case TokenKind::Float: value.data = first.float_value; break;
    case TokenKind::Bool: value.data = first.bool_value; break;
    default: break;  // null; a source only gives the other kinds inside a container
  }
  return value;
}

}  // namespace

std::expected<Value, Error> parse_value(Source& source) {
  auto first = source.next();
  if (!first) return std::unexpected(std::move(first.error()));
  return build(source, *first);
}

std::expected<Value, Error> parse(std::string_view body) {
  Tokenizer tokens(body);
  auto value = parse_value(tokens);
  if (!value) return value;
  if (auto end = tokens.finish(); !end) return std::unexpected(std::move(end.error()));
  return value;
}

Token ValueSource::token_of(const Value& value) {
  struct Visitor {
    ValueSource& source;
    const Value& value;
    Token operator()(std::nullptr_t) const { return {.kind = TokenKind::Null}; }
    Token operator()(bool b) const { return {.kind = TokenKind::Bool, .bool_value = b}; }
    Token operator()(std::uint64_t n) const { return {.kind = TokenKind::Unsigned, .unsigned_value = n}; }
    Token operator()(std::int64_t n) const { return {.kind = TokenKind::Signed, .signed_value = n}; }
    Token operator()(double n) const { return {.kind = TokenKind::Float, .float_value = n}; }
    Token operator()(const std::string& s) const { return {.kind = TokenKind::String, .text = s}; }
    Token operator()(const Value::Array& a) const {
      source.frames_.push_back({.container = &value});
      return {.kind = TokenKind::BeginArray, .size = a.size()};
    }
    Token operator()(const Value::Object& o) const {
      source.frames_.push_back({.container = &value});
      return {.kind = TokenKind::BeginObject, .size = o.size()};
    }
  };
  return std::visit(Visitor{*this, value}, value.data);
}

// For {"a":1} the calls give BeginObject (frame pushed), Key a (expecting_value set), Unsigned 1
// (index to 1) and EndObject (frame popped). A further call finds no frames after the start and
// fails with EOF.
std::expected<Token, Error> ValueSource::next() {
  if (frames_.empty()) {
    if (started_) return std::unexpected(Error{"EOF while parsing a value", {}});
    started_ = true;
    return token_of(*root_);
  }
  Frame& frame = frames_.back();
  if (const auto* elements = std::get_if<Value::Array>(&frame.container->data)) {
    if (frame.index < elements->size()) return token_of((*elements)[frame.index++]);
    frames_.pop_back();
    return Token{.kind = TokenKind::EndArray};
  }
  const auto& members = std::get<Value::Object>(frame.container->data);
  if (frame.expecting_value) {
    frame.expecting_value = false;
    return token_of(members[frame.index++].value);
  }
  if (frame.index < members.size()) {
    frame.expecting_value = true;
    return Token{.kind = TokenKind::Key, .text = members[frame.index].key};
  }
  frames_.pop_back();
  return Token{.kind = TokenKind::EndObject};
}

// Drops the pending value after a Key, or the next element of an array, without producing its
// tokens. It needs an open frame.
std::expected<void, Error> ValueSource::skip_value() {
  Frame& frame = frames_.back();
  frame.expecting_value = false;
  ++frame.index;
  return {};
}

// The caller read `taken` elements. The frame is copied before popping because pop_back ends the
// reference. With 3 elements and taken 2, remaining is 1 and the error reads "invalid length 3,
// expected 2 elements".
std::expected<void, Error> ValueSource::end_array(std::size_t taken) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  const std::size_t remaining = std::get<Value::Array>(frame.container->data).size() - frame.index;
  if (remaining == 0) return {};
  return std::unexpected(Error{fmt::format("invalid length {}, expected {} element{} in sequence", taken + remaining,
                                           taken, taken == 1 ? "" : "s"),
                               {}});
}

// A tree has no text positions, so the position is dropped.
Error ValueSource::error_at(std::string text, std::size_t) const { return {std::move(text), {}}; }

}  // namespace json
