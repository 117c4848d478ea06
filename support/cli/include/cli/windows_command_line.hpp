#pragma once
// The Windows process command line: its splitting into the program's name and arguments, and
// the UTF-16 to UTF-8 conversion of the words.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct SplitCommandLine {
  std::u16string program;
  std::vector<std::u16string> arguments;
  bool operator==(const SplitCommandLine&) const = default;
};

// The program's name ends at the first space or tab outside quotes; the arguments follow the
// usual Windows rules for quotes and backslashes. Code units are kept as they are, unpaired
// surrogates included.
SplitCommandLine split_windows_command_line(std::u16string_view line);

struct UnpairedSurrogate {
  std::size_t index = 0;  // code units before it
  bool operator==(const UnpairedSurrogate&) const = default;
};

std::expected<std::string, UnpairedSurrogate> utf16_to_utf8(std::u16string_view text);

}  // namespace cli
