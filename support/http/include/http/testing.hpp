#pragma once
// For tests only: the time an exchange may go without receiving a byte (60 s) made shorter, so
// that a stalled server can be shown to fail an exchange quickly.

#include <chrono>

namespace http::testing {

// Exchanges started while it lives use `limit`; the default comes back when it goes.
class IdleLimit {
 public:
  explicit IdleLimit(std::chrono::milliseconds limit);
  ~IdleLimit();
  IdleLimit(const IdleLimit&) = delete;
  IdleLimit& operator=(const IdleLimit&) = delete;
};

}  // namespace http::testing
