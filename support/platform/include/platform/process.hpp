#pragma once
// Starting a program and waiting for it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace platform {

// The program `name` as found in `first_folder`, then in the folders of `path_list` (":"-separated,
// as PATH); absent when no executable file of that name is found.
std::optional<std::filesystem::path> find_program(const std::string& name, const std::filesystem::path& first_folder,
                                                  const std::string& path_list);

struct SpawnOptions {
  // Entries "NAME=value"; absent: the launcher's own environment.
  std::optional<std::vector<std::string>> environment;
  // Absent: the launcher's current folder.
  std::optional<std::filesystem::path> working_folder;
};

struct RunFailure {
  enum class Stage { Start, Wait };
  Stage stage;
  IoError error;
};

// Runs `program` with `args` (argv[1..]) inheriting the standard streams, waits without a time
// limit and gives its exit status (128 + signal number when a signal ended it). The program and
// the wait see the child-ended signal at its default, whatever the launcher inherited.
std::expected<int, RunFailure> run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options = {});

}  // namespace platform
