// Preloaded into the launcher, makes every file system answer as the kernel's FAT driver does: a
// chmod to a mode it cannot hold is refused with EPERM, hard links with EPERM, and a rename
// exchange with EINVAL.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" {

int chmod(const char*, mode_t) {
  errno = EPERM;
  return -1;
}

int fchmod(int, mode_t) {
  errno = EPERM;
  return -1;
}

int fchmodat(int, const char*, mode_t, int) {
  errno = EPERM;
  return -1;
}

int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  if (flags & RENAME_EXCHANGE) {
    errno = EINVAL;
    return -1;
  }
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(from_folder, from, to_folder, to, flags);
}

}
