// Preloaded into the launcher by the interrupted-install test: counts the calls that change (or
// open) anything below KILL_SWITCH_ROOT, and just before call number KILL_SWITCH_AT sends the
// process SIGKILL, or the signal numbered KILL_SWITCH_SIGNAL (the call then goes on). Without KILL_SWITCH_AT the count is written to KILL_SWITCH_COUNT at exit, so
// the test knows how many points a whole run has.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long calls = 0;

bool below_root(const char* path) {
  static const char* root = getenv("KILL_SWITCH_ROOT");
  return root && path && strncmp(path, root, strlen(root)) == 0;
}

void count(const char* path, const char* other = nullptr) {
  if (!below_root(path) && !below_root(other)) return;
  ++calls;
  static const char* at = getenv("KILL_SWITCH_AT");
  static const char* signal_number = getenv("KILL_SWITCH_SIGNAL");
  if (at && calls == atol(at)) raise(signal_number ? atoi(signal_number) : SIGKILL);
}

// The folder behind a descriptor, for the calls that take a path relative to one.
bool below_root_at(int folder, const char* path) {
  if (path && path[0] == '/') return below_root(path);
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
  const ssize_t length = folder == AT_FDCWD ? -1 : readlink(link, target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = '\0';
  return below_root(target);
}

void count_at(int folder, const char* path) {
  if (below_root_at(folder, path)) count(getenv("KILL_SWITCH_ROOT"));
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void report() {
  const char* file = getenv("KILL_SWITCH_COUNT");
  if (!file || getenv("KILL_SWITCH_AT") || calls == 0) return;  // programs the launcher starts change nothing there
  if (FILE* out = fopen(file, "w")) {
    fprintf(out, "%ld\n", calls);
    fclose(out);
  }
}

mode_t mode_argument(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  count(path);
  return next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  count(path);
  return next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  count_at(folder, path);
  return next<int (*)(int, const char*, int, mode_t)>("openat")(folder, path, flags, mode);
}

int unlinkat(int folder, const char* path, int flags) {
  count_at(folder, path);
  return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int rename(const char* from, const char* to) {
  count(from, to);
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if (below_root_at(from_folder, from) || below_root_at(to_folder, to)) count(getenv("KILL_SWITCH_ROOT"));
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) {
  count(from, to);
  return next<int (*)(const char*, const char*)>("link")(from, to);
}

int mkdir(const char* path, mode_t mode) {
  count(path);
  return next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int unlink(const char* path) {
  count(path);
  return next<int (*)(const char*)>("unlink")(path);
}

int rmdir(const char* path) {
  count(path);
  return next<int (*)(const char*)>("rmdir")(path);
}

int remove(const char* path) {
  count(path);
  return next<int (*)(const char*)>("remove")(path);
}

int chmod(const char* path, mode_t mode) {
  count(path);
  return next<int (*)(const char*, mode_t)>("chmod")(path, mode);
}

}  // extern "C"
