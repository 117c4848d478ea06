#include "guard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "codec/utf8.hpp"
#include "toml/reader.hpp"

namespace tomlio {
namespace {

// What a name in a table stands for, as far as redefining it goes. A table array stands for its
// newest element: older elements can no longer be reached, so their keys are dropped.
struct Node {
  enum class Kind { Value, HeaderPrefix, HeaderTable, DottedTable, InlineTable, TableArray };
  Kind kind;
  std::map<std::string, std::unique_ptr<Node>, std::less<>> children{};
};
using Kind = Node::Kind;

struct KeyPart {
  std::string name;
  std::size_t at;
};

// Reads the document's keys and the shape of its values, nothing else. Where the text is not
// TOML it stops quietly: the parser then fails at that place or earlier, and builds nothing past it.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<std::string> run() {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    Node root{Kind::HeaderTable};
    Node* table = &root;
    std::size_t depth = 0;
    while (!stopped()) {
      skip_blank(true);
      if (at_end()) break;
      if (peek() == '[') {
        table = header(root, depth);
      } else if (!key_value(*table, depth)) {
        break;
      }
      if (!table || !end_of_line()) break;
    }
    return fault_;
  }

 private:
  bool stopped() const { return fault_.has_value(); }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // Blanks and tabs; with `lines`, also line breaks and comments.
  void skip_blank(bool lines) {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t') {
        ++pos_;
      } else if (lines && (c == '\n' || c == '\r')) {
        ++pos_;
      } else if (lines && c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  bool end_of_line() {
    skip_blank(false);
    if (peek() == '#')
      while (!at_end() && peek() != '\n') ++pos_;
    if (starts("\r\n")) pos_ += 2;
    else if (peek() == '\n') ++pos_;
    else return at_end();
    return true;
  }

  std::string place(std::size_t at) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    return fmt::format(" at line {} column {}", line, column);
  }

  bool fail(std::string message, std::size_t at, bool with_table = true) {
    if (with_table && !path_.empty()) {
      std::string joined;
      for (const std::string* part : path_) joined += (joined.empty() ? "" : ".") + *part;
      message += fmt::format(" for key `{}`", joined);
    }
    fault_ = message + place(at);
    return false;
  }

  bool duplicate(const KeyPart& key) { return fail(fmt::format("duplicate field `{}`", key.name), key.at); }

  bool within_nesting(std::size_t depth, std::size_t at) {
    if (depth <= kMaxNesting) return true;
    return fail(fmt::format("nesting deeper than {} levels", kMaxNesting), at, false);
  }

  // --- keys ---

  static bool is_bare(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  std::optional<char32_t> hex_code(std::size_t digits) {
    char32_t code = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = peek();
      int value;
      if (c >= '0' && c <= '9') value = c - '0';
      else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      else return std::nullopt;
      code = code * 16 + static_cast<char32_t>(value);
      ++pos_;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
  }

  // The text of a basic string key, its escapes resolved; the opening quote is at `pos_`.
  std::optional<std::string> basic_key() {
    std::string name;
    for (++pos_; !at_end(); ++pos_) {
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return name;
      }
      if (c == '\n' || c == '\r') return std::nullopt;
      if (c != '\\') {
        name += c;
        continue;
      }
      ++pos_;
      switch (peek()) {
        case 'b': name += '\b'; break;
        case 't': name += '\t'; break;
        case 'n': name += '\n'; break;
        case 'f': name += '\f'; break;
        case 'r': name += '\r'; break;
        case '"': name += '"'; break;
        case '\\': name += '\\'; break;
        case 'u':
        case 'U': {
          const std::size_t digits = peek() == 'u' ? 4 : 8;
          ++pos_;
          const auto code = hex_code(digits);
          if (!code) return std::nullopt;
          codec::append_code_point(name, *code);
          --pos_;
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<KeyPart> key_part() {
    const std::size_t at = pos_;
    if (peek() == '"') {
      auto name = basic_key();
      if (!name) return std::nullopt;
      return KeyPart{std::move(*name), at};
    }
    if (peek() == '\'') {
      const std::size_t end = text_.find_first_of("'\n", pos_ + 1);
      if (end == std::string_view::npos || text_[end] != '\'') return std::nullopt;
      pos_ = end + 1;
      return KeyPart{std::string(text_.substr(at + 1, end - at - 1)), at};
    }
    while (is_bare(peek())) ++pos_;
    if (pos_ == at) return std::nullopt;
    return KeyPart{std::string(text_.substr(at, pos_ - at)), at};
  }

  // Stops collecting once the key alone is too deep, so a huge key costs no more than its text.
  std::optional<std::vector<KeyPart>> dotted_key() {
    std::vector<KeyPart> parts;
    for (;;) {
      auto part = key_part();
      if (!part) return std::nullopt;
      parts.push_back(std::move(*part));
      if (parts.size() > kMaxNesting) return parts;
      skip_blank(false);
      if (peek() != '.') return parts;
      ++pos_;
      skip_blank(false);
    }
  }

  // --- tables ---

  // Steps into `name` of `table`, creating it as `created`; a name that holds something a key
  // cannot extend is a repeated definition.
  Node* step(Node& table, const KeyPart& key, Kind created, std::initializer_list<Kind> extendable) {
    auto [it, inserted] = table.children.try_emplace(key.name, nullptr);
    if (inserted) {
      it->second = std::make_unique<Node>(Node{created});
    } else if (std::find(extendable.begin(), extendable.end(), it->second->kind) == extendable.end()) {
      duplicate(key);
      return nullptr;
    }
    path_.push_back(&it->first);
    return it->second.get();
  }

  // A "[a.b]" or "[[a.b]]" line: the table that the following keys go into, or null.
  Node* header(Node& root, std::size_t& depth) {
    const std::size_t at = pos_;
    const bool array = starts("[[");
    pos_ += array ? 2 : 1;
    skip_blank(false);
    path_.clear();
    auto parts = dotted_key();
    if (!parts) return nullptr;
    depth = parts->size() + (array ? 1 : 0);
    if (!within_nesting(depth, at) || !starts(array ? "]]" : "]")) return nullptr;
    pos_ += array ? 2 : 1;
    Node* table = &root;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      table = step(*table, (*parts)[i], Kind::HeaderPrefix,
                   {Kind::HeaderPrefix, Kind::HeaderTable, Kind::DottedTable, Kind::TableArray});
      if (!table) return nullptr;
    }
    const KeyPart& last = parts->back();
    if (array) {
      table = step(*table, last, Kind::TableArray, {Kind::TableArray});
      if (table) table->children.clear();
      return table;
    }
    const bool existed = table->children.contains(last.name);
    table = step(*table, last, Kind::HeaderTable, {Kind::HeaderPrefix});
    if (table && existed) table->kind = Kind::HeaderTable;
    return table;
  }

  // "a.b = value" into `table`; `depth` is the table's own.
  bool key_value(Node& table, std::size_t depth) {
    const std::size_t kept = path_.size();
    auto parts = dotted_key();
    if (!parts) return false;
    depth += parts->size();
    if (!within_nesting(depth, parts->front().at) || peek() != '=') return false;
    ++pos_;
    skip_blank(false);
    Node* node = &table;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      node = step(*node, (*parts)[i], Kind::DottedTable, {Kind::DottedTable, Kind::HeaderPrefix});
      if (!node) return false;
    }
    const KeyPart& last = parts->back();
    if (node->children.contains(last.name)) return duplicate(last);
    Node* slot = step(*node, last, Kind::Value, {});
    const bool read = value(*slot, depth);
    path_.resize(kept);
    return read;
  }

  // --- values ---

  bool value(Node& slot, std::size_t depth) {
    switch (peek()) {
      case '"': return skip_string('"');
      case '\'': return skip_string('\'');
      case '{': slot.kind = Kind::InlineTable; return inline_table(slot, depth);
      case '[': return array(depth + 1);
      default: return scalar();
    }
  }

  // Numbers, booleans, dates and times: whatever runs up to the next separator (a date's blank
  // before its time included).
  bool scalar() {
    const std::size_t end = text_.find_first_of(",]}#\r\n\"'[{", pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    if (stop == pos_) return false;
    pos_ = stop;
    return true;
  }

  bool skip_string(char quote) {
    const std::string triple(3, quote);
    const bool multi_line = starts(triple);
    pos_ += multi_line ? 3 : 1;
    for (; !at_end(); ++pos_) {
      const char c = peek();
      if (quote == '"' && c == '\\') {
        ++pos_;
        continue;
      }
      if (!multi_line && (c == '\n' || c == '\r')) return false;
      if (multi_line ? starts(triple) : c == quote) break;
    }
    if (at_end()) return false;
    pos_ += multi_line ? 3 : 1;
    // Up to two quotes right before the closing three belong to the text.
    for (int extra = 0; multi_line && extra < 2 && peek() == quote; ++extra) ++pos_;
    return true;
  }

  bool array(std::size_t depth) {
    if (!within_nesting(depth, pos_)) return false;
    ++pos_;
    for (;;) {
      skip_blank(true);
      if (peek() == ']') break;
      Node element{Kind::Value};
      if (!value(element, depth)) return false;
      skip_blank(true);
      if (peek() == ',') ++pos_;
      else if (peek() != ']') return false;
    }
    ++pos_;
    return true;
  }

  bool inline_table(Node& table, std::size_t depth) {
    if (!within_nesting(depth + 1, pos_)) return false;
    ++pos_;
    skip_blank(true);
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_blank(true);
      if (!key_value(table, depth)) return false;
      skip_blank(true);
      if (peek() == '}') break;
      if (peek() != ',') return false;
      ++pos_;
    }
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<const std::string*> path_;  // the table being read, for messages
  std::optional<std::string> fault_;
};

}  // namespace

std::optional<std::string> find_structure_fault(std::string_view text) { return Scanner(text).run(); }

}  // namespace tomlio
