#include "platform/process.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace platform {
namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info{};
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An ignored child-ended signal makes the system reap children itself, so no wait could see them
// end; it is at its default from before the start until after the wait.
class ChildSignalAtDefault {
 public:
  ChildSignalAtDefault() {
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &action, &previous_);
  }
  ~ChildSignalAtDefault() { ::sigaction(SIGCHLD, &previous_, nullptr); }
  ChildSignalAtDefault(const ChildSignalAtDefault&) = delete;
  ChildSignalAtDefault& operator=(const ChildSignalAtDefault&) = delete;

 private:
  struct sigaction previous_{};
};

std::expected<int, RunFailure> wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(RunFailure{RunFailure::Stage::Wait, IoError::last_os_error()});
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& name, const std::filesystem::path& first_folder,
                                                  const std::string& path_list) {
  if (is_executable_file(first_folder / name)) return first_folder / name;
  std::size_t start = 0;
  while (start <= path_list.size()) {
    const std::size_t end = std::min(path_list.find(':', start), path_list.size());
    const std::filesystem::path folder = path_list.substr(start, end - start);
    if (!folder.empty() && is_executable_file(folder / name)) return folder / name;
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<int, RunFailure> run_and_wait(const std::filesystem::path& program,
                                            const std::vector<std::string>& args, const SpawnOptions& options) {
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto argv = pointers_to(argv_texts);
  std::vector<std::string> env_texts = options.environment.value_or(std::vector<std::string>{});
  auto envp = pointers_to(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.working_folder) posix_spawn_file_actions_addchdir_np(&actions, options.working_folder->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t at_default;
  sigemptyset(&at_default);
  sigaddset(&at_default, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &at_default);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const ChildSignalAtDefault child_signal;
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(),
                                   options.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::unexpected(RunFailure{RunFailure::Stage::Start, IoError::from_os(failed)});
  return wait_for(child);
}

}  // namespace platform
