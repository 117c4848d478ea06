#include "platform/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "platform/console.hpp"

namespace platform {

void panic(std::string_view message) {
  std::fflush(stdout);
  const std::string report = fmt::format("thread 'main' panicked: {}\n", message);
  (void)write_text(Stream::Error, report);
  std::_Exit(101);
}

}  // namespace platform
