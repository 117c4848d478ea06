#pragma once
// The one error a command ends with. Only its message is ever used: run_command_line logs it once,
// unless the command has told of the failure in its own line already.

#include <string>
#include <utility>
#include <variant>

#include "errors/errors.hpp"
#include "http/error.hpp"
#include "platform/io_error.hpp"
#include "yggdrasil/error.hpp"

namespace virovudized::app {

// A failure whose one ERROR line the command has written itself.
struct ReportedFailure {};

class CommandError {
 public:
  using Value = std::variant<LauncherError, http::Error, platform::IoError, yggdrasil::Error, ReportedFailure>;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  CommandError(V&& value) : value_(std::forward<V>(value)) {}
  CommandError(LauncherInfoError error) : value_(LauncherError(std::move(error))) {}

  const Value& value() const { return value_; }
  bool reported() const { return std::holds_alternative<ReportedFailure>(value_); }
  std::string message() const {
    return std::visit(
        []<class E>(const E& error) -> std::string {
          if constexpr (std::is_same_v<E, ReportedFailure>) return "";
          else return error.message();
        },
        value_);
  }

 private:
  Value value_;
};

}  // namespace virovudized::app
