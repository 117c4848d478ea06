#include "platform/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace platform {

// Allocates nothing, so that it also works when memory has run out.
void panic(std::string_view message) {
  std::fflush(stdout);
  constexpr std::string_view head = "thread 'main' panicked: ";
  std::fwrite(head.data(), 1, head.size(), stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

void panic_on_out_of_memory() {
  std::set_new_handler([] { panic("out of memory"); });
}

}  // namespace platform
