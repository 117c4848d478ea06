/*
 * Parses semantic versions with a hand-written lexer and a parser that looks one token ahead. The
 * Lexer cuts the input into tokens whose text views point into the input. The Parser pulls those
 * tokens on demand through peek and pop, reads major, minor and patch, then optional pre-release
 * and build identifiers, and rejects any leftover tokens. Errors travel as Failure values, and the
 * token diagnostics build the message text that parse returns.
 */
#include "semver/version.hpp"

#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"

namespace semver {
namespace {

// The pieces of version text. The comparison operators belong to the same lexer so that a stray
// one is reported as a misplaced piece rather than an unknown character.
enum class Kind { Eq, Gt, Lt, LtEq, GtEq, Caret, Tilde, Star, Dot, Comma, Hyphen, Plus, Or, Whitespace, Numeric, AlphaNumeric };

struct Token {
  Kind kind;
  std::string_view text;  // the source text of the piece
  // Byte offsets of the piece in the input, end exclusive; only Whitespace diagnostics print them.
  std::size_t start = 0, end = 0;
  // Set only for Numeric tokens.
  std::uint64_t number = 0;

  // Hyphens count as identifier pieces, which lets a hyphen join letters and digits inside a
  // pre-release or build identifier.
  bool is_identifier_piece() const { return kind == Kind::Numeric || kind == Kind::AlphaNumeric || kind == Kind::Hyphen; }
};

std::string diagnostic(const Token& token) {
  switch (token.kind) {
    case Kind::Eq: return "Eq";
    case Kind::Gt: return "Gt";
    case Kind::Lt: return "Lt";
    case Kind::LtEq: return "LtEq";
    case Kind::GtEq: return "GtEq";
    case Kind::Caret: return "Caret";
    case Kind::Tilde: return "Tilde";
    case Kind::Star: return "Star";
    case Kind::Dot: return "Dot";
    case Kind::Comma: return "Comma";
    case Kind::Hyphen: return "Hyphen";
    case Kind::Plus: return "Plus";
    case Kind::Or: return "Or";
    // For "1. 2.3", the blank at offset 2 prints as Whitespace(2, 3).
    case Kind::Whitespace: return fmt::format("Whitespace({}, {})", token.start, token.end);
    case Kind::Numeric: return fmt::format("Numeric({})", token.number);
    case Kind::AlphaNumeric: return fmt::format("AlphaNumeric(\"{}\")", token.text);
  }
  return "";
}

std::string diagnostic(const std::vector<Token>& tokens) {
  std::string out = "[";
  for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? ", " : "") + diagnostic(tokens[i]);
  return out + "]";
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A run of digits without a leading zero that fits in 64 bits.
std::optional<std::uint64_t> as_number(std::string_view text) {
  // A leading zero makes "01" a non-number, so it lexes as AlphaNumeric and is rejected where a
  // numeric part is due.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow fails too, so "18446744073709551616" becomes AlphaNumeric, while "5a" fails the
  // full-length test.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Failure {
  std::string message;
};

class Lexer {
 public:
  explicit Lexer(std::string_view input) : input_(input) {}

  // The next piece; nullopt at the end of the input.
  std::expected<std::optional<Token>, Failure> next() {
    if (at_ == input_.size()) return std::nullopt;
    const std::size_t start = at_;
    const char c = input_[at_++];
    // Each run of blanks becomes one Whitespace token, so skip_blanks only ever needs to drop one
    // token.
    if (is_blank(c)) return take_while(start, Kind::Whitespace, is_blank);
    // Letters and digits form a single run, so "rc1" is one piece and "rc-1" is three.
    if (is_alphanumeric(c)) return component(start);
    switch (c) {
      case '=': return make(Kind::Eq, start);
      case '>': return make(eat('=') ? Kind::GtEq : Kind::Gt, start);
      case '<': return make(eat('=') ? Kind::LtEq : Kind::Lt, start);
      case '^': return make(Kind::Caret, start);
      case '~': return make(Kind::Tilde, start);
      case '*': return make(Kind::Star, start);
      case '.': return make(Kind::Dot, start);
      case ',': return make(Kind::Comma, start);
      case '-': return make(Kind::Hyphen, start);
      case '+': return make(Kind::Plus, start);
      case '|':
        // A lone '|' is not a token and falls through to the unexpected-character error.
        if (eat('|')) return make(Kind::Or, start);
        break;
      default: break;
    }
    std::size_t at = start;
    // The character is decoded from its start without moving at_. When the input as a whole is not
    // valid UTF-8, U+FFFD is reported instead.
    const char32_t unexpected = codec::is_utf8(input_) ? codec::next_code_point(input_, at) : U'\uFFFD';
    return std::unexpected(Failure{"lexer error: UnexpectedChar(" + codec::quoted_char(unexpected) + ")"});
  }

 private:
  bool eat(char c) {
    // Consumes c only when it comes next, for the two-character operators >=, <= and ||.
    if (at_ < input_.size() && input_[at_] == c) return ++at_, true;
    return false;
  }
  Token make(Kind kind, std::size_t start) const { return Token{kind, input_.substr(start, at_ - start), start, at_}; }
  Token take_while(std::size_t start, Kind kind, bool (*accept)(char)) {
    while (at_ < input_.size() && accept(input_[at_])) ++at_;
    return make(kind, start);
  }
  Token component(std::size_t start) {
    Token token = take_while(start, Kind::AlphaNumeric, is_alphanumeric);
    if (const auto number = as_number(token.text)) {
      token.kind = Kind::Numeric;
      token.number = *number;
    }
    return token;
  }

  std::string_view input_;
  std::size_t at_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view input) : lexer_(input) {}

  std::expected<Version, Failure> version() {
    Version version;
    if (auto ok = skip_blanks(); !ok) return std::unexpected(ok.error());
    auto major = numeric();
    if (!major) return std::unexpected(major.error());
    if (auto ok = dot(); !ok) return std::unexpected(ok.error());
    auto minor = numeric();
    if (!minor) return std::unexpected(minor.error());
    if (auto ok = dot(); !ok) return std::unexpected(ok.error());
    auto patch = numeric();
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    // Pre-release identifiers must come before build identifiers. In "1.2.3+b-c", b-c is read as
    // one build identifier, since the hyphen joins it.
    if (auto ok = identifiers_after(Kind::Hyphen, version.pre); !ok) return std::unexpected(ok.error());
    if (auto ok = identifiers_after(Kind::Plus, version.build); !ok) return std::unexpected(ok.error());
    if (auto ok = skip_blanks(); !ok) return std::unexpected(ok.error());
    if (auto ok = end_of_input(); !ok) return std::unexpected(ok.error());
    return version;
  }

 private:
  // Lexes a token only when none is cached; nullptr means the input is used up.
  std::expected<const Token*, Failure> peek() {
    if (!peeked_) {
      auto token = lexer_.next();
      if (!token) return std::unexpected(token.error());
      peeked_ = std::move(*token);
    }
    return *peeked_ ? &**peeked_ : nullptr;
  }
  std::expected<Token, Failure> pop() {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    // Running out where a token is required gives "expected more input", for example after the
    // second dot in "1.2.".
    if (!*token) return std::unexpected(Failure{"expected more input"});
    Token out = **token;
    peeked_.reset();
    return out;
  }
  std::expected<bool, Failure> next_is(Kind kind) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    return *token && (*token)->kind == kind;
  }
  static Failure unexpected(const Token& token) { return {"encountered unexpected token: " + diagnostic(token)}; }

  std::expected<void, Failure> skip_blanks() {
    auto blank = next_is(Kind::Whitespace);
    if (!blank) return std::unexpected(blank.error());
    if (*blank) peeked_.reset();
    return {};
  }
  std::expected<std::uint64_t, Failure> numeric() {
    auto token = pop();
    if (!token) return std::unexpected(token.error());
    if (token->kind != Kind::Numeric) return std::unexpected(unexpected(*token));
    return token->number;
  }
  std::expected<void, Failure> dot() {
    auto token = pop();
    if (!token) return std::unexpected(token.error());
    if (token->kind != Kind::Dot) return std::unexpected(unexpected(*token));
    return {};
  }
  // `introducer` and identifiers separated by dots, when the introducer comes next.
  std::expected<void, Failure> identifiers_after(Kind introducer, std::vector<Identifier>& out) {
    auto present = next_is(introducer);
    if (!present) return std::unexpected(present.error());
    if (!*present) return {};
    // Consumes the introducer; at least one identifier must follow, so "1.2.3-" fails with
    // expected more input.
    peeked_.reset();
    for (;;) {
      auto identifier = this->identifier();
      if (!identifier) return std::unexpected(identifier.error());
      out.push_back(std::move(*identifier));
      auto more = next_is(Kind::Dot);
      if (!more) return std::unexpected(more.error());
      // Stops at the first token after an identifier that is not a dot, leaving that token cached
      // for the next step.
      if (!*more) return {};
      peeked_.reset();
    }
  }
  // Adjacent numeric, alphanumeric and hyphen pieces make one identifier ("rc-1", "x-y-z").
  std::expected<Identifier, Failure> identifier() {
    auto first = pop();
    if (!first) return std::unexpected(first.error());
    if (!first->is_identifier_piece()) return std::unexpected(unexpected(*first));
    std::string text(first->text);
    // A lone numeric piece stays a number, but any joined piece makes the whole identifier text,
    // so "rc-1" is text while "7" is the number 7.
    bool single_number = first->kind == Kind::Numeric;
    for (;;) {
      auto token = peek();
      if (!token) return std::unexpected(token.error());
      if (!*token || !(*token)->is_identifier_piece()) break;
      text += (*token)->text;
      single_number = false;
      peeked_.reset();
    }
    if (single_number) return Identifier(first->number);
    return Identifier(std::move(text));
  }
  std::expected<void, Failure> end_of_input() {
    std::vector<Token> rest;
    for (;;) {
      auto token = peek();
      if (!token) return std::unexpected(token.error());
      if (!*token) break;
      rest.push_back(**token);
      peeked_.reset();
    }
    if (rest.empty()) return {};
    return std::unexpected(Failure{"expected end of input, but got: " + diagnostic(rest)});
  }

  Lexer lexer_;
  // Empty when no token is cached; holds an empty inner optional once the lexer has reached the
  // end of the input.
  std::optional<std::optional<Token>> peeked_;
};

// For pre [rc, 1] this appends "-rc.1"; an empty list appends nothing, so no separator appears.
void append_identifiers(std::string& out, char introducer, const std::vector<Identifier>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    out += i == 0 ? introducer : '.';
    std::visit([&](const auto& value) { out += fmt::format("{}", value); }, identifiers[i]);
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  append_identifiers(out, '-', pre);
  append_identifiers(out, '+', build);
  return out;
}

std::expected<Version, std::string> parse(std::string_view text) {
  auto version = Parser(text).version();
  // Only the message is kept; the Failure wrapper stays internal.
  if (!version) return std::unexpected(std::move(version.error().message));
  return std::move(*version);
}

}  // namespace semver
