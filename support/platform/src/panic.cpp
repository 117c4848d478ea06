#include "platform/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace platform {

void panic(std::string_view message) {
  std::fflush(stdout);
  const std::string report = fmt::format("thread 'main' panicked: {}\n", message);
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace platform
