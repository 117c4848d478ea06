/*
 * Reads each server answer in one pass: the body is parsed into a JSON value, the value is tried
 * against the success shape and then the error record, and only after a fit is the rest of the
 * body checked to be whitespace. The name passed by each public reader appears only in the no-fit
 * message.
 */
#include "yggdrasil/answers.hpp"

#include <optional>
#include <string>

#include "json/tokenizer.hpp"
#include "json/value.hpp"
#include "yggdrasil/json.hpp"

namespace yggdrasil {
namespace {

template <class Success>
std::optional<Success> read_success(const json::Value& value) {
  // For the monostate shape only a JSON null fits; an empty object or any other value falls
  // through to the error record.
  if constexpr (std::is_same_v<Success, std::monostate>) {
    if (std::holds_alternative<std::nullptr_t>(value.data)) return Success{};
    return std::nullopt;
  } else {
    auto record = json::read_value<Success>(value);
    if (!record) return std::nullopt;
    return std::move(*record);
  }
}

// The success shape first, then the error record; why a shape did not fit is not kept.
template <class Success>
std::optional<std::variant<Success, Error>> read_shapes(const json::Value& value) {
  if (auto success = read_success<Success>(value)) return std::move(*success);
  if (auto error = json::read_value<Error>(value)) return std::move(*error);
  return std::nullopt;
}

template <class Success>
std::expected<std::variant<Success, Error>, json::Error> read_answer(std::string_view body, std::string_view name) {
  json::Tokenizer tokens(body);
  auto value = json::parse_value(tokens);
  if (!value) return std::unexpected(std::move(value.error()));
  auto answer = read_shapes<Success>(*value);
  if (!answer) return std::unexpected(json::Error{"data did not match any variant of untagged enum " + std::string(name), {}});
  // The trailing check runs only after a shape fits, so a body that both matches no shape and has
  // trailing text reports the mismatch.
  if (auto end = tokens.finish(); !end) return std::unexpected(std::move(end.error()));
  return std::move(*answer);
}

}  // namespace

std::expected<AuthenticateResp, json::Error> read_authenticate_resp(std::string_view body) {
  return read_answer<Authenticate>(body, "AuthenticateResp");
}

std::expected<RefreshResp, json::Error> read_refresh_resp(std::string_view body) {
  return read_answer<Refresh>(body, "RefreshResp");
}

std::expected<RegisterResp, json::Error> read_register_resp(std::string_view body) {
  return read_answer<std::monostate>(body, "RegisterResp");
}

std::expected<ChangePassword, json::Error> read_change_password(std::string_view body) {
  return read_answer<std::monostate>(body, "ChangePassword");
}

}  // namespace yggdrasil
