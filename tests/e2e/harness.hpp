#pragma once
// Runs the built launcher as a user would: copied into a fresh folder with its own HOME, PATH and
// TMPDIR, standard streams captured, optionally with a pseudo-terminal as controlling terminal.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace e2e {

// The program while it runs, for tests that act on it as a user or the system would.
class Running {
 public:
  Running(pid_t child, int terminal, bool job_control, const std::string& terminal_output)
      : child_(child), terminal_(terminal), job_control_(job_control), terminal_output_(terminal_output) {}

  // What the program wrote to its terminal so far.
  const std::string& terminal_output() const { return terminal_output_; }
  bool echo() const;
  // Typed at the terminal: "\x1a" is Ctrl-Z, "\x03" Ctrl-C.
  void type(const std::string& keys) const;
  void resize(unsigned short columns) const;
  // Sent to the program (under job control to its process group, as a shell does).
  void signal(int signal) const;
  // Stopped by a stop signal (job control only).
  bool stopped() const;

 private:
  pid_t program() const;
  pid_t child_;
  int terminal_;
  bool job_control_;
  const std::string& terminal_output_;
};

// Where the program's standard output goes.
enum class StandardOutput {
  Captured,  // a pipe, read into RunResult::out
  Closed,    // no descriptor 1 at all
  Full,      // /dev/full: every write fails with "no space left"
};

struct RunOptions {
  std::vector<std::string> args{};
  std::string input{};                            // written to standard input at the start
  // Written to standard input one by one, each when the terminal shows new output (a prompt):
  // the program is then waiting for it, so the terminal's state can be seen. Standard input is
  // closed once they are all written.
  std::vector<std::string> terminal_answers{};
  std::map<std::string, std::string> environment{};  // added to (or replacing) the sandbox's own
  // A pseudo-terminal as controlling terminal; under Wine it is also standard output, since Wine
  // makes a console only for a program with a terminal among its standard streams.
  bool with_terminal = false;
  unsigned short terminal_columns = 0;  // the terminal's width; 0 leaves the pseudo-terminal's own
  StandardOutput standard_output = StandardOutput::Captured;
  int time_limit_seconds = 60;
  // With the terminal: standard input is the terminal too, and `input` is typed at it (under Wine
  // key by key, a carriage return for Enter).
  bool input_from_terminal = false;
  // With the terminal: standard error is the terminal, so its output is in `terminal`.
  bool error_to_terminal = false;
  // With the terminal: the program runs in its own process group in the terminal's foreground,
  // under a session leader that waits for it, as a shell runs a job; stop signals then stop it.
  bool job_control = false;
  std::vector<int> ignored_signals{};  // ignored when the program starts, as under nohup
  std::size_t stack_limit_kib = 0;     // the main thread's stack limit, as `ulimit -s` sets it; 0 keeps it
  // Called on every turn of the run's loop (at least every 10 ms) until the program ends.
  std::function<void(const Running&)> while_running{};
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::string terminal;                  // what the program wrote to its terminal
  std::vector<bool> echo_when_answered;  // the terminal's echo flag as each terminal answer was due
  bool echo_at_end = false;              // the terminal's echo flag once the program ended
};

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path executable_folder() const { return root() / "app"; }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path temp() const { return root() / "tmp"; }

  RunResult run(const RunOptions& options) const;
  // The Windows program started by a Windows parent with exactly `command_line` (the launcher's
  // `args` in `options` are not used). Under Wine only.
  RunResult run_exact(const std::string& command_line, const RunOptions& options) const;

  // Each run of the stand-in "cmd.exe" beside the executable, as its arguments.
  std::vector<std::string> pause_calls() const;
  void remove_pause_program() const;

 private:
  RunResult run_command(const std::vector<std::string>& command, const RunOptions& options) const;
  testsupport::ScratchFolder root_;
};

// How a Windows program under Wine names a Linux path: on drive Z:, with backslashes.
std::string windows_path(const std::filesystem::path& path);

using testsupport::read_file;
using testsupport::write_file;

// Each log line without its time stamp: "INFO  target] message".
std::vector<std::string> log_lines(const std::string& err);

}  // namespace e2e
