#pragma once
// Permission bits on file systems that may have none: FAT and exFAT refuse a mode they cannot hold
// with EPERM (unless mounted `quiet`), FUSE drivers answer ENOSYS, others EOPNOTSUPP. There the file
// keeps what the mount gives it, and that is no failure.

#include <sys/types.h>

namespace platform {

// fchmod and chmod; false with errno set only when the file system could hold the mode.
bool set_mode(int fd, mode_t mode);
bool set_mode(const char* path, mode_t mode);

}  // namespace platform
