/*
 * Puts the three standard streams in binary mode, so the C runtime translates no line endings.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/system.hpp"

namespace platform {

void prepare_standard_streams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) (void)_setmode(_fileno(stream), _O_BINARY);
}

}  // namespace platform
