/*
 * Sets permission bits, counting a refusal from a file system that holds no modes as success.
 */
#include "mode.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace platform {
namespace {

bool holds_no_modes(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

bool set_mode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0 || holds_no_modes(errno); }

bool set_mode(const char* path, mode_t mode) { return ::chmod(path, mode) == 0 || holds_no_modes(errno); }

}  // namespace platform
