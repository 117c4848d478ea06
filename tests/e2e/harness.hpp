#pragma once
// Runs the built launcher as a user would: copied into a fresh folder with its own HOME, PATH and
// TMPDIR, standard streams captured, optionally with a pseudo-terminal as controlling terminal.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace e2e {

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
  int time_limit_seconds = 60;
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

}  // namespace e2e
