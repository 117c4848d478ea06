#pragma once
// The Windows process command line, both ways: built from a program and its arguments so that the
// started program reads them back unchanged, and split into them again. Pure functions over UTF-16
// text, so every host builds and tests them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SplitCommandLine {
  std::u16string program;
  std::vector<std::u16string> arguments;
  bool operator==(const SplitCommandLine&) const = default;
};

// The program's name ends at the first space or tab outside quotes; the arguments follow the
// usual Windows rules for quotes and backslashes. Code units are kept as they are, unpaired
// surrogates included.
SplitCommandLine split_windows_command_line(std::u16string_view line);

// The command line that starts `program` with `arguments`: each word quoted when it is empty or
// holds a blank or a quote, with the backslashes before a quote doubled.
std::u16string windows_command_line(std::u16string_view program, std::span<const std::u16string> arguments);

}  // namespace platform
