#pragma once
// A declarative command-line parser: a definition of the program's options and subcommands
// goes in, the matched values (or the help, version or error text to print) come out.
//
// The parser adds `-h/--help` to every command, `-V/--version` to the top level when it has a
// version, and a `help` subcommand when there are subcommands.

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cli {

struct Option {
  std::string long_name;
  std::optional<char> short_name;
  std::optional<std::string> value_name;  // absent: a flag, which takes no value
  std::optional<std::string> default_value;
  std::optional<std::string> help;
};

struct Subcommand {
  std::string name;
  std::string about;
  std::vector<Option> options;
};

struct Definition {
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> author;
  std::string about;
  std::vector<Option> options;
  std::vector<Subcommand> subcommands;
};

// The options given to one command, by long name; options with a default always have a value.
struct OptionMatches {
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  bool flag(std::string_view name) const { return flags.contains(name); }
  std::optional<std::string> value(std::string_view name) const;
};

struct Matches {
  OptionMatches options;
  std::optional<std::string> subcommand;
  OptionMatches subcommand_options;
};

// What to print instead of running a command: help or version on standard output with exit
// code 0, or an error on standard error with exit code 2.
struct EarlyExit {
  std::string text;
  bool to_stderr = false;
  int exit_code = 0;
};

// `words` start with the program's path, whose file name the usage lines show. Every value is
// valid UTF-8; a word that is not is refused where it would be a value.
std::expected<Matches, EarlyExit> parse(const Definition& definition, const std::vector<std::string>& words);

}  // namespace cli
