/*
 * Finds programs along a colon-separated search path and runs them with posix_spawn, waiting for
 * their exit. run_and_wait builds null-terminated argv and environment arrays pointing into string
 * vectors that stay alive until the spawn returns; environment_with builds an environment from the
 * current one with named variables replaced. Scripts run through sh found on the search path.
 */
#include "platform/process.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace platform {
namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info{};
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

// The pointers refer into texts, which must outlive them and not grow; the trailing null ends the
// array as spawn expects.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::expected<int, RunFailure> wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(RunFailure{RunFailure::Stage::Wait, IoError::last_os_error()});
  }
  // A child killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

std::vector<std::filesystem::path> search_path_folders(std::string_view list) {
  std::vector<std::filesystem::path> folders;
  for (std::size_t start = 0; start <= list.size();) {
    // A missing colon gives npos, clamped to the end, so the last entry counts; empty entries, as
    // in "a::b" or after a trailing colon, are skipped.
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) folders.emplace_back(std::string(list.substr(start, end - start)));
    start = end + 1;
  }
  return folders;
}

std::vector<std::filesystem::path> system_program_folders() { return {}; }

std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders)
    if (is_executable_file(folder / name)) return folder / name;
  return std::nullopt;
}

ScriptCommand script_command(std::string_view stem, const std::string& search_path, const std::filesystem::path&) {
  return {find_program("sh", search_path_folders(search_path)), {std::string(stem) + ".sh"}};
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& variables) {
  // An entry's name is the text before its first '='; names compare exactly.
  auto is_replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::any_of(variables, [&](const auto& variable) { return variable.first == name; });
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!is_replaced(*entry)) environment.emplace_back(*entry);
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

std::expected<int, RunFailure> run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options) {
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto argv = pointers_to(argv_texts);
  // Without an environment option, the child gets this process's environ and env_texts stays
  // unused.
  std::vector<std::string> env_texts = options.environment.value_or(std::vector<std::string>{});
  auto envp = pointers_to(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes to the working folder before the program starts.
  if (options.working_folder) posix_spawn_file_actions_addchdir_np(&actions, options.working_folder->c_str());
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(),
                                   options.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code instead of setting errno.
  if (failed != 0) return std::unexpected(RunFailure{RunFailure::Stage::Start, IoError::from_os(failed)});
  return wait_for(child);
}

}  // namespace platform
