#pragma once
// Runs a check as the unprivileged user "nobody" in a forked child, so that folder permissions
// hold even when the tests run as root.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// The child's verdict: true when `check` returned true; false when it failed, crashed or could
// not drop its privileges.
inline bool passes_as_nobody(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                         ::setresuid(kNobody, kNobody, kNobody) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes `folder` (inside `scratch`) one that "nobody" can enter and read but not add to, holding
// `file` that "nobody" owns. False when that cannot be arranged: not running as root, or a folder
// above `scratch` that others cannot pass through.
inline bool make_read_only_folder_with_own_file(const std::filesystem::path& scratch,
                                                const std::filesystem::path& folder,
                                                const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) return false;
  for (fs::path up = scratch.parent_path(); up.has_relative_path(); up = up.parent_path())
    if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
  for (fs::path up = folder; up != scratch.parent_path(); up = up.parent_path())
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return ::chown(file.c_str(), kNobody, kNobody) == 0;
}

}  // namespace testsupport
