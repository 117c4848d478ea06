#include "main/run_command_line.hpp"
#include "platform/panic.hpp"
#include "platform/system.hpp"
#include "runtime/runtime.hpp"

int main(int argc, char** argv) {
  platform::panic_on_out_of_memory();
  platform::prepare_standard_streams();
  const auto words = platform::command_line_words(argc, argv);
  // The workers carry the HTTP exchanges, write the unpacked files and share in placing and linking
  // many files while this thread runs every step of the command.
  runtime::Runtime runtime;
  return virovudized::app::run_command_line(words, virovudized::app::launcher_commands(runtime));
}
