// Feeds arbitrary bytes to the parser (words split at NUL bytes) and, read as UTF-16, to the
// Windows splitting and conversion.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cli/parser.hpp"
#include "platform/text.hpp"
#include "platform/windows_command_line.hpp"

namespace {

// Every kind of option and a subcommand, so that each path of the parser can be reached.
const cli::Definition definition{
    .name = "tool",
    .version = "1.0",
    .author = "someone",
    .about = "A tool",
    .options = {{"flag", 'f', std::nullopt, std::nullopt, "A flag"},
                {"value", 'v', "VALUE", std::nullopt, std::nullopt},
                {"level", std::nullopt, "LEVEL", "3", "With a default"}},
    .subcommands = {{"run",
                     "Run",
                     {{"user", 'u', "USER", std::nullopt, "Who"},
                      {"dry", std::nullopt, std::nullopt, std::nullopt, "Dry"}}}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    words.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  (void)cli::parse(definition, words);

  std::u16string line(size / 2, u'\0');
  std::memcpy(line.data(), data, line.size() * 2);
  for (const std::u16string& argument : platform::split_windows_command_line(line).arguments)
    (void)platform::utf8_of_utf16(argument);
  return 0;
}
