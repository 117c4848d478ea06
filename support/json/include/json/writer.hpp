#pragma once
// Compact JSON writing: no blanks, members and elements separated by ",".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

// Appends `text` as a JSON string: \" \\ \b \f \n \r \t, \u00xx (lowercase) for the other control
// characters, everything else ("/", U+007F, non-ASCII) unchanged.
void write_string(std::string& out, std::string_view text);

class Writer {
 public:
  explicit Writer(std::size_t capacity = 128) { out_.reserve(capacity); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void string(std::string_view text);
  void boolean(bool truth);
  void number(std::uint64_t n);
  void null();
  // An absent value as null.
  template <class T>
  void value(const std::optional<T>& v) {
    if (!v)
      null();
    else if constexpr (std::is_same_v<T, bool>)
      boolean(*v);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
      number(*v);
    else
      string(*v);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written into it yet
  bool after_key_ = false;
};

}  // namespace json
