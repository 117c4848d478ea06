/*
 * Produces compact JSON text in a string from a stream of calls that open and close containers and
 * write keys and scalar values. The first_ stack holds one flag per open container, so
 * before_value can put a comma between siblings, while after_key_ keeps a comma out between a key
 * and its value.
 */
#include "json/writer.hpp"

#include <charconv>

namespace json {
namespace {

const char* short_escape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = short_escape(c);
    if (!escape && c >= 0x20) continue;
    out.append(text.substr(plain_from, i - plain_from));
    if (escape) {
      out += escape;
    } else {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
    plain_from = i + 1;
  }
  out.append(text.substr(plain_from));
  out += '"';
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level no comma is written, so successive top-level values run together.
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void Writer::end_object() {
  out_ += '}';
  first_.pop_back();
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void Writer::end_array() {
  out_ += ']';
  first_.pop_back();
}

void Writer::key(std::string_view name) {
  before_value();
  write_string(out_, name);
  out_ += ':';
  after_key_ = true;
}

void Writer::string(std::string_view text) {
  before_value();
  write_string(out_, text);
}

void Writer::boolean(bool truth) {
  before_value();
  out_ += truth ? "true" : "false";
}

void Writer::number(std::uint64_t n) {
  before_value();
  // Twenty digits hold the largest 64-bit unsigned value.
  char digits[20];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void Writer::null() {
  before_value();
  out_ += "null";
}

}  // namespace json
