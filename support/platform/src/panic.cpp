#include "platform/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/console.hpp"

namespace platform {

namespace {

// A console takes the report as UTF-16, which needs memory; when there is none left, its bytes go
// out as they are.
void write_report(std::string_view text) {
  try {
    if (write_text(Stream::Error, text)) return;
  } catch (const std::bad_alloc&) {
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void panic(std::string_view message) {
  // A failed allocation while reporting throws rather than panicking again.
  std::set_new_handler(nullptr);
  std::fflush(stdout);
  write_report("thread 'main' panicked: ");
  write_report(message);
  write_report("\n");
  std::_Exit(101);
}

void panic_on_out_of_memory() {
  std::set_new_handler([] { panic("out of memory"); });
}

}  // namespace platform
