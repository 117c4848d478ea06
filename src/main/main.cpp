#include <string>
#include <vector>

#include "main/async_main.hpp"
#include "platform/system.hpp"
#include "runtime/runtime.hpp"

namespace {

// The argument words as the system gives them; without any, the executable's own path alone.
std::vector<std::string> argument_words(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) {
    auto executable = platform::executable_path();
    words.push_back(executable ? executable->string() : std::string());
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  const auto words = argument_words(argc, argv);
  // The workers carry the HTTP exchanges while this thread runs every step of the command.
  runtime::Runtime runtime;
  return virovudized::app::async_main(words, virovudized::app::launcher_commands());
}
