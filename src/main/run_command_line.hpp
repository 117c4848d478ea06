#pragma once
// From the argument words to the exit code: logger, command line, one command, closing pause.

#include <string>
#include <vector>

#include "main/dispatch.hpp"

namespace virovudized::app {

// `args`: the argument words, the program's path first. Returns the exit code: 0 after a command
// that succeeded, 1 after one that failed, or the command line's own (0 for help and version, 2 for
// words that do not fit).
int run_command_line(const std::vector<std::string>& args, const CommandBodies& bodies);

// Runs "cmd.exe /c pause" when such a program is found; every failure is ignored.
void closing_pause();

}  // namespace virovudized::app
