#pragma once
// The one error a command ends with. Only its message is ever used: run_command_line logs it once.

#include <string>
#include <utility>
#include <variant>

#include "errors/errors.hpp"
#include "http/error.hpp"
#include "platform/io_error.hpp"
#include "yggdrasil/error.hpp"

namespace virovudized::app {

class CommandError {
 public:
  using Value = std::variant<LauncherError, http::Error, platform::IoError, yggdrasil::Error>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  CommandError(V&& value) : value_(std::forward<V>(value)) {}
  CommandError(LauncherInfoError error) : value_(LauncherError(std::move(error))) {}

  const Value& value() const { return value_; }
  std::string message() const {
    return std::visit([](const auto& error) { return error.message(); }, value_);
  }

 private:
  Value value_;
};

}  // namespace virovudized::app
