#pragma once
// Runs the built launcher as a user would: copied into a fresh folder with its own HOME, PATH and
// TMPDIR, standard streams captured, optionally with a pseudo-terminal as controlling terminal.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace e2e {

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
  bool with_terminal = false;                     // a pseudo-terminal as controlling terminal
  StandardOutput standard_output = StandardOutput::Captured;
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

  // Each run of the stand-in "cmd.exe" beside the executable, as its arguments.
  std::vector<std::string> pause_calls() const;
  void remove_pause_program() const;

 private:
  testsupport::ScratchFolder root_;
};

using testsupport::read_file;
using testsupport::write_file;

}  // namespace e2e
