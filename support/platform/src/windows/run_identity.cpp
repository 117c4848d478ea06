// A run is its process id with the process's creation time, which no other process with that id
// shares.
#include "platform/run_identity.hpp"

#include <windows.h>

#include <charconv>
#include <cstdint>

namespace platform {
namespace {

std::uint64_t ticks_of(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::optional<std::uint64_t> creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return ticks_of(created);
}

// The whole of `text` as a decimal number.
template <class Number>
std::optional<Number> number_in(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

class ProcessHandle {
 public:
  explicit ProcessHandle(DWORD pid) : handle_(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {}
  ~ProcessHandle() {
    if (handle_) CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::optional<std::string> this_run() {
  const auto created = creation_time(GetCurrentProcess());
  if (!created) return std::nullopt;
  return std::to_string(GetCurrentProcessId()) + " " + std::to_string(*created);
}

bool run_has_ended(std::string_view identity) {
  const auto blank = identity.find(' ');
  const auto pid = number_in<DWORD>(identity.substr(0, blank));
  const auto created = blank == std::string_view::npos ? std::nullopt : number_in<std::uint64_t>(identity.substr(blank + 1));
  if (!pid || !created || *pid == 0) return false;
  const ProcessHandle process(*pid);
  // No process has the id any more; refused access means one does.
  if (!process.get()) return GetLastError() == ERROR_INVALID_PARAMETER;
  const auto now = creation_time(process.get());
  if (!now) return false;
  DWORD exit_code = 0;
  if (*now != *created) return true;
  return GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE;
}

}  // namespace platform
