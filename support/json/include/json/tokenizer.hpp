#pragma once
// Pull tokenizer over a whole body: checks the syntax as it goes and reports failures with the
// texts and positions of serde_json (line from 1, column = bytes read on that line).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/source.hpp"

namespace json {

inline constexpr std::size_t nesting_limit = 128;

class Tokenizer final : public Source {
 public:
  explicit Tokenizer(std::string_view body) : body_(body) {}

  std::expected<Token, Error> next() override;
  std::expected<void, Error> skip_value() override;
  std::expected<void, Error> end_array(std::size_t taken) override;
  Error error_at(std::string text, std::size_t offset) const override;

  // After the value: only whitespace may follow ("trailing characters").
  std::expected<void, Error> finish();

 private:
  struct Frame {
    bool object;
    bool first = true;
    bool expecting_value = false;  // object: a key was pulled, its value comes next
  };

  std::expected<Token, Error> value_token();
  std::expected<Token, Error> element_token();
  std::expected<Token, Error> member_token();
  std::expected<bool, Error> element_follows();
  std::expected<void, Error> colon();
  std::expected<Token, Error> open(TokenKind kind);
  Token close(TokenKind kind);
  std::expected<Token, Error> literal(std::string_view rest, TokenKind kind, bool truth);
  std::expected<Token, Error> number();
  std::expected<void, Error> scan_number();
  std::expected<Token, Error> string(TokenKind kind);
  std::expected<void, Error> escape();
  std::expected<void, Error> unicode_escape();
  std::expected<unsigned, Error> hex4();
  std::expected<void, Error> skip_string();
  std::expected<void, Error> skip_any();

  int peek_blank();  // skips whitespace; the next byte, or -1 at the end
  Error fail(std::string_view text) const;       // at the current offset
  Error fail_peek(std::string_view text) const;  // at the byte after it

  std::string_view body_;
  std::size_t at_ = 0;
  std::vector<Frame> frames_;
  std::string scratch_;
};

}  // namespace json
