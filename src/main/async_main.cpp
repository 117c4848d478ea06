/*
 * Parses the command line, runs the named command through the dispatcher, logs its error and then
 * keeps the console open with a pause. Help, version and parse errors print their text and return
 * the parser's exit code, with no command run and no pause. After a command this path returns 0
 * whether the command succeeded or not.
 */
#include "main/async_main.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "log/log.hpp"
#include "platform/panic.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

namespace virovudized::app {
namespace {

constexpr const char* command_target = "virovudized_cli";

void print_early_exit(const EarlyExit& exit) {
  std::FILE* stream = exit.to_stderr ? stderr : stdout;
  if (std::fwrite(exit.text.data(), 1, exit.text.size(), stream) != exit.text.size() || std::fflush(stream) != 0) {
    // A failed write to standard error is ignored; only a failure on standard output stops the
    // program.
    if (!exit.to_stderr) platform::panic("failed writing to stdout");
  }
}

}  // namespace

void closing_pause() {
  auto executable = platform::executable_path();
  const std::filesystem::path launcher_folder = executable ? executable->parent_path() : std::filesystem::path();
  // The launcher's folder, the system's folders, then PATH: no other search path comes first.
  std::vector<std::filesystem::path> folders{launcher_folder};
  // The system folders are appended after the launcher's own folder, and PATH's folders after
  // them, so find_program sees them in that order.
  std::ranges::copy(platform::system_program_folders(), std::back_inserter(folders));
  std::ranges::copy(platform::search_path_folders(platform::environment_variable("PATH").value_or("")),
                    std::back_inserter(folders));
  auto cmd = platform::find_program("cmd.exe", folders);
  // If cmd.exe is in none of the folders there is no pause; the pause's own result is discarded.
  if (cmd) (void)platform::run_and_wait(*cmd, {"/c", "pause"});
}

int async_main(const std::vector<std::string>& args, const CommandBodies& bodies) {
  logging::init_from_environment();
  auto parsed = parse_command_line(args);
  if (!parsed) {
    print_early_exit(parsed.error());
    return parsed.error().exit_code;
  }
  auto result = dispatch(std::move(*parsed), bodies);
  if (!result) LOG_ERROR(command_target, "{}", result.error().message());
  closing_pause();
  return 0;
}

}  // namespace virovudized::app
