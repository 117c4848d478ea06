#pragma once
// Another process that holds a file's exclusive lock (flock) until some process waits for it,
// then ends: by exiting or by being killed. Whether someone waits is read from /proc/locks, so
// the hand-over needs no timing.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class LockHolder {
 public:
  enum class End { Exits, Killed };

  // Returns once the child holds the lock on `lock_file` (created when missing).
  LockHolder(const std::filesystem::path& lock_file, End end) {
    int ready[2];
    if (::pipe(ready) != 0) ADD_FAILURE() << "pipe failed";
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      struct stat file {};
      ::fstat(fd, &file);
      // Gives up after a minute so that a test that never waits cannot hang.
      for (int polls = 0; polls < 6000 && !someone_waits(file.st_ino); ++polls) ::usleep(10'000);
      if (end == End::Killed) ::raise(SIGKILL);
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the lock holder did not take the lock";
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  // A blocked request on the file shows as "1: -> FLOCK  ADVISORY  WRITE <pid> <dev>:<inode> ...".
  static bool someone_waits(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string mark = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
    return false;
  }

  pid_t child_ = -1;
};

}  // namespace testsupport
