#include "main/run_command_line.hpp"

#include <algorithm>
#include <iterator>

#include "log/log.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

namespace virovudized::app {
namespace {

constexpr const char* command_target = "virovudized_cli";
constexpr int exit_success = 0;
// Lets scripts tell a failed command from a successful one; the filter may have hidden its line.
constexpr int exit_command_failed = 1;

// Help, version and command-line errors end the process with their own exit code even when the
// stream cannot take the text (closed, full): there is no one left to tell.
void print_early_exit(const EarlyExit& exit) {
  (void)platform::write_text(exit.to_stderr ? platform::Stream::Error : platform::Stream::Output, exit.text);
}

}  // namespace

void closing_pause() {
  auto executable = platform::executable_path();
  const std::filesystem::path launcher_folder = executable ? executable->parent_path() : std::filesystem::path();
  // The launcher's folder, the system's folders, then PATH: no other search path comes first.
  std::vector<std::filesystem::path> folders{launcher_folder};
  std::ranges::copy(platform::system_program_folders(), std::back_inserter(folders));
  std::ranges::copy(platform::search_path_folders(platform::environment_variable("PATH").value_or("")),
                    std::back_inserter(folders));
  auto cmd = platform::find_program("cmd.exe", folders);
  if (cmd) (void)platform::run_and_wait(*cmd, {"/c", "pause"});
}

int run_command_line(const std::vector<std::string>& args, const CommandBodies& bodies) {
  logging::init_from_environment();
  auto parsed = parse_command_line(args);
  if (!parsed) {
    print_early_exit(parsed.error());
    return parsed.error().exit_code;
  }
  auto result = dispatch(std::move(*parsed), bodies);
  if (!result && !result.error().reported()) LOG_ERROR(command_target, "{}", result.error().message());
  closing_pause();
  return result ? exit_success : exit_command_failed;
}

}  // namespace virovudized::app
