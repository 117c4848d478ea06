#pragma once
// Starting a program and waiting for it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_error.hpp"

namespace platform {

// The folders of a search list such as PATH (":"-separated on POSIX, ";" on Windows), in order;
// empty entries name no folder.
std::vector<std::filesystem::path> search_path_folders(std::string_view list);

// The folders the system itself looks in for a program after the program's own folder: the system
// folder and the Windows folder on Windows, none on POSIX.
std::vector<std::filesystem::path> system_program_folders();

// The program `name` in the first of `folders` that holds an executable file of that name; absent
// when none does.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::vector<std::filesystem::path>& folders);

// How a script named `stem` in the working folder is run: "cmd.exe" with "/C" and "<stem>.bat" on
// Windows, looked for in the folders of `search_path`, the launcher's folder, the system's folders
// and the launcher's own PATH; "sh" with "<stem>.sh" on POSIX, looked for in `search_path`.
struct ScriptCommand {
  std::optional<std::filesystem::path> interpreter;  // absent when none is found
  std::vector<std::string> arguments;
};
ScriptCommand script_command(std::string_view stem, const std::string& search_path,
                             const std::filesystem::path& launcher_folder);

// The launcher's own environment as "NAME=value" entries, with `variables` set in their order in
// place of any entry of the same name (names compare exactly on POSIX, without regard to case on
// Windows, as each system's environment does).
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& variables);

struct SpawnOptions {
  // Entries "NAME=value"; absent: the launcher's own environment.
  std::optional<std::vector<std::string>> environment;
  // Absent: the launcher's current folder.
  std::optional<std::filesystem::path> working_folder;
};

// Why a program did not run to its end: it could not be started, or the wait for it (or the
// reading of its exit code) failed.
struct RunFailure {
  enum class Stage { Start, Wait };
  Stage stage;
  IoError error;
};

// Runs `program` with `args` (argv[1..]) inheriting the standard streams (on Windows all inheritable
// handles and the console), waits without a time limit and gives its exit status (on POSIX
// 128 + signal number when a signal ended it).
std::expected<int, RunFailure> run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options = {});

}  // namespace platform
