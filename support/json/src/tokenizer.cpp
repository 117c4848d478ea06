/*
 * Pulls JSON tokens one at a time from a body it does not own, checking syntax as it goes. A stack
 * of frames, one per open container, decides what next reads: a bare value at top level, an
 * element or ']' in an array, and in an object a key, then, with expecting_value set, the colon
 * and value. After a Key the caller either pulls the value or drops it with skip_value. String
 * text views the body unless escapes force decoding into scratch_.
 */
#include "json/tokenizer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "codec/utf8.hpp"
#include "syntax.hpp"

namespace json {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number too large for double fails; one too small becomes zero, as in serde_json.
std::optional<double> to_double(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On out-of-range input from_chars leaves value untouched, so strtod rereads the text: too large
  // a magnitude gives infinity, which fails below.
  if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(text).c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace

Error Tokenizer::error_at(std::string text, std::size_t offset) const {
  const auto before = body_.substr(0, offset);
  const auto last_break = before.rfind('\n');
  const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return {std::move(text), Position{line, offset - line_start}};
}

Error Tokenizer::fail(std::string_view text) const { return error_at(std::string(text), at_); }

Error Tokenizer::fail_peek(std::string_view text) const {
  // Places the error past the byte being looked at, clamped so an error at the end of input stays
  // within the body.
  return error_at(std::string(text), std::min(at_ + 1, body_.size()));
}

int Tokenizer::peek_blank() {
  while (at_ < body_.size() && is_blank(body_[at_])) ++at_;
  // Widened through unsigned char so bytes from 0x80 up stay non-negative and never equal -1.
  return at_ < body_.size() ? static_cast<unsigned char>(body_[at_]) : -1;
}

std::expected<Token, Error> Tokenizer::next() {
  if (frames_.empty()) return value_token();
  return frames_.back().object ? member_token() : element_token();
}

std::expected<void, Error> Tokenizer::finish() {
  if (peek_blank() >= 0) return std::unexpected(fail_peek(syntax::trailing_characters));
  return {};
}

std::expected<Token, Error> Tokenizer::value_token() {
  switch (const int c = peek_blank()) {
    case -1:
      return std::unexpected(fail_peek(syntax::eof_value));
    case 'n':
      return literal("ull", TokenKind::Null, false);
    case 't':
      return literal("rue", TokenKind::Bool, true);
    case 'f':
      return literal("alse", TokenKind::Bool, false);
    case '"':
      ++at_;
      return string(TokenKind::String);
    case '[':
      return open(TokenKind::BeginArray);
    case '{':
      return open(TokenKind::BeginObject);
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) return number();
      return std::unexpected(fail_peek(syntax::expected_value));
  }
}

// Returns false on ']', true with at_ on the element's first byte. A comma counts only after an
// element, so in [,1] value_token later rejects the comma as expected_value; [1 2] fails as a
// missing comma, [1,] as a trailing comma.
std::expected<bool, Error> Tokenizer::element_follows() {
  Frame& frame = frames_.back();
  int c = peek_blank();
  if (c == ']') return false;
  if (c == ',' && !frame.first) {
    ++at_;
    c = peek_blank();
    if (c == ']') return std::unexpected(fail_peek(syntax::trailing_comma));
    if (c < 0) return std::unexpected(fail_peek(syntax::eof_value));
    return true;
  }
  if (c < 0) return std::unexpected(fail_peek(syntax::eof_list));
  if (!frame.first) return std::unexpected(fail_peek(syntax::expected_list_comma));
  frame.first = false;
  return true;
}

std::expected<Token, Error> Tokenizer::element_token() {
  auto follows = element_follows();
  if (!follows) return std::unexpected(std::move(follows.error()));
  if (!*follows) return close(TokenKind::EndArray);
  return value_token();
}

std::expected<Token, Error> Tokenizer::member_token() {
  Frame& frame = frames_.back();
  // The flag is cleared before value_token, which may push a frame and move the vector that frame
  // refers to.
  if (frame.expecting_value) {
    if (auto ok = colon(); !ok) return std::unexpected(std::move(ok.error()));
    frame.expecting_value = false;
    return value_token();
  }
  int c = peek_blank();
  if (c == '}') return close(TokenKind::EndObject);
  if (c == ',' && !frame.first) {
    ++at_;
    c = peek_blank();
    if (c == '}') return std::unexpected(fail_peek(syntax::trailing_comma));
    if (c < 0) return std::unexpected(fail_peek(syntax::eof_value));
  } else if (c < 0) {
    return std::unexpected(fail_peek(syntax::eof_object));
  } else if (!frame.first) {
    return std::unexpected(fail_peek(syntax::expected_object_comma));
  }
  frame.first = false;
  // An entry must start with a quoted key, so {,} and {1:2} both fail here.
  if (c != '"') return std::unexpected(fail_peek(syntax::key_must_be_string));
  ++at_;
  frame.expecting_value = true;
  return string(TokenKind::Key);
}

std::expected<void, Error> Tokenizer::colon() {
  const int c = peek_blank();
  if (c == ':') {
    ++at_;
    return {};
  }
  return std::unexpected(fail_peek(c < 0 ? syntax::eof_object : syntax::expected_colon));
}

std::expected<Token, Error> Tokenizer::open(TokenKind kind) {
  // Refuses the bracket that would open a 128th frame, so at most 127 containers nest.
  if (frames_.size() + 1 >= nesting_limit) return std::unexpected(fail_peek(syntax::recursion_limit));
  Token token{.kind = kind, .begin = at_, .end = at_ + 1};
  ++at_;
  frames_.push_back({.object = kind == TokenKind::BeginObject});
  return token;
}

Token Tokenizer::close(TokenKind kind) {
  frames_.pop_back();
  ++at_;
  return {.kind = kind, .begin = at_ - 1, .end = at_};
}

std::expected<Token, Error> Tokenizer::literal(std::string_view rest, TokenKind kind, bool truth) {
  // The caller matched the first letter; the loop checks the rest, so "nul" at the end fails as
  // end of value and "nux" as expected ident.
  const std::size_t begin = at_++;
  for (const char expected : rest) {
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_value));
    if (body_[at_++] != expected) return std::unexpected(fail(syntax::expected_ident));
  }
  return Token{.kind = kind, .begin = begin, .end = at_, .bool_value = truth};
}

std::expected<void, Error> Tokenizer::scan_number() {
  const auto digits = [&] {
    while (at_ < body_.size() && is_digit(body_[at_])) ++at_;
  };
  // Callers enter only on '-' or a digit, so body_[at_] exists; after a lone '-' the body may end.
  if (body_[at_] == '-') ++at_;
  if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_value));
  const char lead = body_[at_++];
  // A leading zero may not be followed by a digit, so 01 fails past the 1, while 0.5 and 0e1 go
  // on.
  if (lead == '0') {
    if (at_ < body_.size() && is_digit(body_[at_])) return std::unexpected(fail_peek(syntax::invalid_number));
  } else if (is_digit(lead)) {
    digits();
  } else {
    return std::unexpected(fail(syntax::invalid_number));
  }
  if (at_ < body_.size() && body_[at_] == '.') {
    ++at_;
    if (at_ >= body_.size()) return std::unexpected(fail_peek(syntax::eof_value));
    if (!is_digit(body_[at_])) return std::unexpected(fail_peek(syntax::invalid_number));
    digits();
  }
  if (at_ < body_.size() && (body_[at_] == 'e' || body_[at_] == 'E')) {
    ++at_;
    if (at_ < body_.size() && (body_[at_] == '+' || body_[at_] == '-')) ++at_;
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_value));
    if (!is_digit(body_[at_++])) return std::unexpected(fail(syntax::invalid_number));
    digits();
  }
  return {};
}

std::expected<Token, Error> Tokenizer::number() {
  const std::size_t begin = at_;
  if (auto ok = scan_number(); !ok) return std::unexpected(std::move(ok.error()));
  const auto text = body_.substr(begin, at_ - begin);
  Token token{.kind = TokenKind::Float, .begin = begin, .end = at_};
  const bool negative = text.front() == '-';
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t magnitude = 0;
    const auto digits = text.substr(negative ? 1 : 0);
    // A magnitude beyond u64, e.g. 18446744073709551616, fails here and falls through to floating
    // point.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc()) {
      constexpr auto most_negative = std::uint64_t{1} << 63;
      if (!negative) {
        token.kind = TokenKind::Unsigned;
        token.unsigned_value = magnitude;
        return token;
      }
      // "-0" and integers below the i64 range are floating point, as in serde_json.
      if (magnitude != 0 && magnitude <= most_negative) {
        token.kind = TokenKind::Signed;
        // 2^63 cannot be negated as a signed value, so i64's minimum is named directly;
        // -9223372036854775809 becomes Float.
        token.signed_value = magnitude == most_negative ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude);
        return token;
      }
    }
  }
  const auto value = to_double(text);
  if (!value) return std::unexpected(fail(syntax::number_out_of_range));
  token.float_value = *value;
  return token;
}

std::expected<Token, Error> Tokenizer::string(TokenKind kind) {
  const std::size_t begin = at_;
  std::size_t plain_from = at_;
  bool escaped = false;
  unsigned char seen = 0;  // the bits of every byte: non-ASCII shows in the top one
  for (;;) {
    while (at_ < body_.size()) {
      const auto byte = static_cast<unsigned char>(body_[at_]);
      // A quote, backslash or control byte ends the plain run; non-ASCII bytes pass unchecked
      // until the end.
      if (byte == '"' || byte == '\\' || byte < 0x20) break;
      seen |= byte;
      ++at_;
    }
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_string));
    const char byte = body_[at_];
    if (byte == '"') break;
    if (byte != '\\') {
      // The control byte is consumed first, so the column includes it.
      ++at_;
      return std::unexpected(fail(syntax::control_character));
    }
    // Cleared only at this string's first escape; it then gathers each plain run and decoded
    // escape, so an escape-free string never touches scratch_.
    if (!escaped) scratch_.clear();
    escaped = true;
    scratch_.append(body_.substr(plain_from, at_ - plain_from));
    ++at_;
    if (auto ok = escape(); !ok) return std::unexpected(std::move(ok.error()));
    plain_from = at_;
  }
  const auto raw = body_.substr(begin, at_ - begin);
  ++at_;
  // Checked over the raw bytes, only when some byte had its top bit set; escape sequences are
  // ASCII.
  if ((seen & 0x80) && !codec::is_utf8(raw)) return std::unexpected(fail(syntax::invalid_code_point));
  Token token{.kind = kind, .begin = begin - 1, .end = at_, .text = raw};
  if (escaped) {
    scratch_.append(body_.substr(plain_from, at_ - 1 - plain_from));
    // Now views scratch_, valid until the next escaped string clears it.
    token.text = scratch_;
  }
  return token;
}

std::expected<void, Error> Tokenizer::escape() {
  if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_string));
  switch (body_[at_++]) {
    case '"': scratch_ += '"'; return {};
    case '\\': scratch_ += '\\'; return {};
    case '/': scratch_ += '/'; return {};
    case 'b': scratch_ += '\b'; return {};
    case 'f': scratch_ += '\f'; return {};
    case 'n': scratch_ += '\n'; return {};
    case 'r': scratch_ += '\r'; return {};
    case 't': scratch_ += '\t'; return {};
    case 'u': return unicode_escape();
    default: return std::unexpected(fail(syntax::invalid_escape));
  }
}

std::expected<void, Error> Tokenizer::unicode_escape() {
  const auto lead = hex4();
  if (!lead) return std::unexpected(std::move(lead.error()));
  // A low surrogate cannot come first; a code point outside the surrogates is appended as is.
  if (*lead >= 0xDC00 && *lead <= 0xDFFF) return std::unexpected(fail(syntax::lone_surrogate));
  if (*lead < 0xD800 || *lead > 0xDBFF) {
    codec::append_code_point(scratch_, *lead);
    return {};
  }
  for (const char expected : {'\\', 'u'}) {
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_string));
    if (body_[at_++] != expected) return std::unexpected(fail(syntax::end_of_hex_escape));
  }
  const auto trail = hex4();
  if (!trail) return std::unexpected(std::move(trail.error()));
  if (*trail < 0xDC00 || *trail > 0xDFFF) return std::unexpected(fail(syntax::lone_surrogate));
  codec::append_code_point(scratch_, 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00));
  return {};
}

std::expected<unsigned, Error> Tokenizer::hex4() {
  // With fewer than four bytes left, at_ jumps to the end so the failure sits at the end of the
  // body.
  if (body_.size() - at_ < 4) {
    at_ = body_.size();
    return std::unexpected(fail(syntax::eof_string));
  }
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(body_[at_++]);
    if (digit < 0) return std::unexpected(fail(syntax::invalid_escape));
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// Closes the innermost array once its caller stops pulling; taken is unused. Only ']' closes: any
// further element fails as trailing characters, and a comma directly before ']' as a trailing
// comma.
std::expected<void, Error> Tokenizer::end_array(std::size_t) {
  int c = peek_blank();
  if (c == ']') {
    close(TokenKind::EndArray);
    return {};
  }
  if (c < 0) return std::unexpected(fail_peek(syntax::eof_list));
  if (c == ',') {
    ++at_;
    c = peek_blank();
    if (c == ']') return std::unexpected(fail_peek(syntax::trailing_comma));
  }
  return std::unexpected(fail_peek(syntax::trailing_characters));
}

// Skipped values are checked for syntax only: their texts are neither decoded nor checked as UTF-8.
std::expected<void, Error> Tokenizer::skip_string() {
  for (;;) {
    while (at_ < body_.size()) {
      const auto byte = static_cast<unsigned char>(body_[at_]);
      if (byte == '"' || byte == '\\' || byte < 0x20) break;
      ++at_;
    }
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_string));
    const char byte = body_[at_++];
    if (byte == '"') return {};
    if (byte != '\\') return std::unexpected(fail(syntax::control_character));
    if (at_ >= body_.size()) return std::unexpected(fail(syntax::eof_string));
    const char kind = body_[at_++];
    if (kind == 'u') {
      if (auto ok = hex4(); !ok) return std::unexpected(std::move(ok.error()));
    } else if (std::string_view("\"\\/bfnrt").find(kind) == std::string_view::npos) {
      return std::unexpected(fail(syntax::invalid_escape));
    }
  }
}

// Expects a Key just pulled: reads the colon and clears the flag, so the next call on this object
// looks for ',' or '}'.
std::expected<void, Error> Tokenizer::skip_value() {
  if (auto ok = colon(); !ok) return ok;
  frames_.back().expecting_value = false;
  return skip_any();
}

// Iterative, so that a skipped value may nest to any depth.
std::expected<void, Error> Tokenizer::skip_any() {
  std::vector<char> open;  // the closing bracket of each open container
  for (;;) {
    bool opened = false;
    switch (const int c = peek_blank()) {
      case -1:
        return std::unexpected(fail_peek(syntax::eof_value));
      case 'n':
      case 't':
      case 'f': {
        const auto rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
        if (auto ok = literal(rest, TokenKind::Null, false); !ok) return std::unexpected(std::move(ok.error()));
        break;
      }
      case '"':
        ++at_;
        if (auto ok = skip_string(); !ok) return ok;
        break;
      case '[':
      case '{':
        ++at_;
        // No frame is pushed and no nesting limit applies; opened spares the container's first
        // entry the comma check.
        open.push_back(c == '[' ? ']' : '}');
        opened = true;
        break;
      default:
        if (c != '-' && !is_digit(static_cast<char>(c))) return std::unexpected(fail_peek(syntax::expected_value));
        if (auto ok = scan_number(); !ok) return ok;
    }
    // Close what ends here, then go on to the next value, if any.
    for (;;) {
      if (open.empty()) return {};
      const bool list = open.back() == ']';
      const int c = peek_blank();
      // A closed container is a finished value, so opened is cleared and its parent needs a comma
      // before the next entry; [] closes at once and returns.
      if (c == open.back()) {
        ++at_;
        open.pop_back();
        opened = false;
        continue;
      }
      if (c < 0) return std::unexpected(fail_peek(list ? syntax::eof_list : syntax::eof_object));
      // Between entries a comma is required, so [1 2] fails as a missing list comma.
      if (!opened) {
        if (c != ',') return std::unexpected(fail_peek(list ? syntax::expected_list_comma : syntax::expected_object_comma));
        ++at_;
      }
      // An object entry's key and colon are read here so the outer loop skips only the value:
      // {"a":1} reads "a": here, 1 next, then closes.
      if (!list) {
        const int quote = peek_blank();
        if (quote < 0) return std::unexpected(fail_peek(syntax::eof_object));
        if (quote != '"') return std::unexpected(fail_peek(syntax::key_must_be_string));
        ++at_;
        if (auto ok = skip_string(); !ok) return ok;
        if (auto ok = colon(); !ok) return ok;
      }
      break;
    }
  }
}

}  // namespace json
