// A run is its process id within its process-id namespace, with the boot and the process's start
// time (in clock ticks since the boot), all read from /proc.
#include "platform/run_identity.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

std::optional<std::string> first_line_of(const char* path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line) || line.empty()) return std::nullopt;
  return line;
}

std::optional<std::string> pid_namespace() {
  char target[128];
  const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

struct ProcessState {
  char state;
  std::string start_ticks;
};

// From /proc/<pid>/stat: the state (field 3) and the start time (field 22); absent when no process
// has that id.
std::optional<ProcessState> process_state(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks and parentheses itself.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  ProcessState found{};
  fields >> found.state;
  std::string skipped;
  for (int field = 4; field < 22; ++field) fields >> skipped;
  fields >> found.start_ticks;
  if (!fields) return std::nullopt;
  return found;
}

struct Run {
  std::string boot;
  std::string name_space;
  long pid = 0;
  std::string start_ticks;
};

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A boot id is a UUID as text: 36 characters of hexadecimal digits and dashes.
bool is_boot_id(std::string_view text) {
  return text.size() == 36 && text.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
}

std::optional<Run> parsed(std::string_view identity) {
  std::istringstream fields{std::string(identity)};
  Run run;
  std::string pid, rest;
  if (!(fields >> run.boot >> run.name_space >> pid >> run.start_ticks) || (fields >> rest)) return std::nullopt;
  if (!is_boot_id(run.boot) || !run.name_space.starts_with("pid:[") || !is_number(run.start_ticks)) return std::nullopt;
  const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), run.pid);
  if (error != std::errc() || end != pid.data() + pid.size() || run.pid <= 0) return std::nullopt;
  return run;
}

std::optional<std::string> this_boot() { return first_line_of("/proc/sys/kernel/random/boot_id"); }

}  // namespace

std::optional<std::string> this_run() {
  const auto boot = this_boot();
  const auto name_space = pid_namespace();
  const auto self = process_state(::getpid());
  if (!boot || !name_space || !self) return std::nullopt;
  return *boot + " " + *name_space + " " + std::to_string(::getpid()) + " " + self->start_ticks;
}

bool run_has_ended(std::string_view identity) {
  const auto run = parsed(identity);
  const auto boot = this_boot();
  if (!run || !boot) return false;
  if (run->boot != *boot) return true;  // the system has started again since
  // Another namespace's process ids say nothing about the processes seen here.
  if (pid_namespace() != run->name_space) return false;
  const auto now = process_state(run->pid);
  if (!now) return ::access(("/proc/" + std::to_string(run->pid)).c_str(), F_OK) != 0;
  // A zombie has ended; it only waits for its parent to see it.
  return now->state == 'Z' || now->state == 'X' || now->start_ticks != run->start_ticks;
}

}  // namespace platform
