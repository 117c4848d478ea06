/*
 * Turns a Definition and the process words into Matches, or into an EarlyExit carrying help,
 * version or error text. A Parser walks the words with one shared cursor. It reads the top
 * command's options up to a subcommand name, then goes on from the same position with that
 * subcommand's options. Defaults are filled in only after each command's words are read. Command
 * values join the definition with the parser's own help and version options and the usage line,
 * which the help pages and every error message draw on. Help and version end parsing at once as
 * early exits, never as matches.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "codec/utf8.hpp"
#include "platform/text.hpp"

namespace cli {

// Returns the stored value as a new string, or nothing when the option was neither given nor has a
// default.
std::optional<std::string> OptionMatches::value(std::string_view name) const {
  auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

namespace {

constexpr std::string_view help_subcommand = "help";
constexpr std::string_view help_subcommand_about = "Print this message or the help of the given subcommand(s)";

// Both built-ins are flags, with no value name. take_flag spots them by long name, so an option of
// the definition with the same long name acts the same way.
Option help_option() { return {"help", 'h', std::nullopt, std::nullopt, "Print help information"}; }
Option version_option() { return {"version", 'V', std::nullopt, std::nullopt, "Print version information"}; }

// One command as the parser sees it: its texts, and its options with the parser's own added.
struct Command {
  std::string header;
  std::string about;
  std::string usage;
  std::vector<Option> options;
  // Null when the command takes no subcommands. Otherwise it points into the Definition, which
  // must outlive the Command.
  const std::vector<Subcommand>* subcommands = nullptr;
};

// The header is the name, then a space and the version when there is one, then the author on its
// own line: "tool 1.2\n". The version option and the "[SUBCOMMAND]" part of the usage line are
// added only when the definition has them.
Command top_command(const Definition& definition, const std::string& program) {
  Command command;
  command.header = definition.name;
  if (definition.version) command.header += " " + *definition.version;
  command.header += "\n";
  if (definition.author) command.header += *definition.author + "\n";
  command.about = definition.about;
  command.usage = program + " [OPTIONS]";
  command.options = definition.options;
  command.options.push_back(help_option());
  if (definition.version) command.options.push_back(version_option());
  if (!definition.subcommands.empty()) {
    command.usage += " [SUBCOMMAND]";
    command.subcommands = &definition.subcommands;
  }
  return command;
}

// Subcommands get --help but no --version, and their subcommand pointer stays null, so they nest
// no further. The header joins the names with a dash, e.g. "tool-build".
Command sub_command(const Definition& definition, const Subcommand& subcommand, const std::string& program) {
  Command command;
  command.header = definition.name + "-" + subcommand.name + "\n";
  command.about = subcommand.about;
  command.usage = program + " " + subcommand.name + " [OPTIONS]";
  command.options = subcommand.options;
  command.options.push_back(help_option());
  return command;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Lays rows out in two columns: every left text is padded to the widest one, then come four spaces
// and the right text. A row with an empty right text is not padded. For left texts "-h, --help"
// (10) and "    --user <USER>" (17), the width is 17, so "-h, --help" gets 7 spaces before the
// gap.
std::string section(std::string_view title, const Rows& rows) {
  std::size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  std::string text = fmt::format("\n{}:\n", title);
  for (const auto& [left, right] : rows) {
    if (right.empty())
      text += fmt::format("    {}\n", left);
    else
      text += fmt::format("    {:<{}}    {}\n", left, width, right);
  }
  return text;
}

// The header already ends in a newline. Each section string starts with its own blank line, so the
// parts only need to be joined.
std::string help_page(const std::string& header, const std::string& about, const std::string& usage,
                      const std::string& sections) {
  std::string text = header;
  if (!about.empty()) text += about + "\n";
  return text + fmt::format("\nUSAGE:\n    {}\n", usage) + sections;
}

// The argument as it appears in messages: "--user <USER>".
std::string argument_name(const Option& option) {
  std::string name = "--" + option.long_name;
  if (option.value_name) name += " <" + *option.value_name + ">";
  return name;
}

// Rows without a short name get four spaces, the width of "-h, ", so all long names line up.
std::string option_row_name(const Option& option) {
  return (option.short_name ? fmt::format("-{}, ", *option.short_name) : std::string(4, ' ')) + argument_name(option);
}

// The default goes in brackets, after a space only when there is help text: "Port [default: 80]",
// or just "[default: 80]".
std::string option_row_help(const Option& option) {
  std::string help = option.help.value_or("");
  if (option.default_value) help += fmt::format("{}[default: {}]", help.empty() ? "" : " ", *option.default_value);
  return help;
}

// Options come in definition order with the built-ins last. The help subcommand's row follows the
// definition's subcommands.
std::string help_text(const Command& command) {
  Rows options;
  for (const Option& option : command.options) options.emplace_back(option_row_name(option), option_row_help(option));
  std::string sections = section("OPTIONS", options);
  if (command.subcommands) {
    Rows subcommands;
    for (const Subcommand& subcommand : *command.subcommands) subcommands.emplace_back(subcommand.name, subcommand.about);
    subcommands.emplace_back(help_subcommand, help_subcommand_about);
    sections += section("SUBCOMMANDS", subcommands);
  }
  return help_page(command.header, command.about, command.usage, sections);
}

// The page for "help help", whose arguments are subcommand names.
std::string help_subcommand_text(const Definition& definition, const std::string& program) {
  return help_page(definition.name + "-help\n", std::string(help_subcommand_about),
                   program + " help [SUBCOMMAND]...",
                   section("ARGS", {{"<SUBCOMMAND>...", "The subcommand whose help message to display"}}));
}

// Error messages run words through this, because a word may reach the message before any UTF-8
// check.
std::string shown(std::string_view word) { return codec::utf8_lossy(word); }

EarlyExit printed(std::string text) { return {std::move(text), false, 0}; }

// Every usage error goes to standard error with exit code 2. It shows the usage line of the
// command being read and points to --help.
EarlyExit usage_error(const std::string& usage, const std::string& message) {
  return {fmt::format("error: {}\n\nUSAGE:\n    {}\n\nFor more information try --help\n", message, usage), true, 2};
}

EarlyExit invalid_utf8(const std::string& usage) {
  return usage_error(usage, "Invalid UTF-8 was detected in one or more arguments");
}

EarlyExit unexpected_argument(const Command& command, std::string_view word) {
  return usage_error(command.usage,
                     fmt::format("Found argument '{}' which wasn't expected, or isn't valid in this context", shown(word)));
}

// Uses only the file-name part of the first word's path. With no words, or with an empty file
// name, it falls back to the definition's name.
std::string program_name(const Definition& definition, const std::vector<std::string>& words) {
  if (words.empty()) return definition.name;
  std::string file_name = platform::utf8_of(platform::path_from_utf8(words.front()).filename());
  return file_name.empty() ? definition.name : shown(file_name);
}

// The short letter at the start of `rest`, as one whole character for messages.
std::string_view short_letter(std::string_view rest) {
  // The lead byte sets the length: 0xF0 and up gives four bytes, 0xE0 three, 0xC0 two, anything
  // else one. That way a multi-byte letter shows whole in the message; substr stops at the end of
  // the word.
  auto lead = static_cast<unsigned char>(rest.front());
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return rest.substr(0, length);
}

class Parser {
 public:
  // Keeps references to the definition and the words, so a Parser must not outlive them. The free
  // parse function uses it only as a temporary.
  Parser(const Definition& definition, const std::vector<std::string>& words)
      : definition_(definition), words_(words), program_(program_name(definition, words)) {}

  // Defaults are added only after each command's words are read. take refuses an option that is
  // already in the matches, so adding defaults first would report a given option with a default as
  // given twice.
  std::expected<Matches, EarlyExit> parse() {
    Matches matches;
    Command top = top_command(definition_, program_);
    auto subcommand = read_command(top, matches.options);
    if (!subcommand) return std::unexpected(subcommand.error());
    add_defaults(top, matches.options);
    if (!*subcommand) return matches;
    // The help subcommand never yields matches; it always ends in printed help or in an error.
    if (**subcommand == help_subcommand) return std::unexpected(read_help_subcommand(top));

    // Not null: read_command returned this name only after finding it in the same list.
    const Subcommand& chosen = *find_subcommand(top, **subcommand);
    Command command = sub_command(definition_, chosen, program_);
    auto rest = read_command(command, matches.subcommand_options);
    if (!rest) return std::unexpected(rest.error());
    add_defaults(command, matches.subcommand_options);
    matches.subcommand = chosen.name;
    return matches;
  }

 private:
  using Step = std::expected<void, EarlyExit>;

  // Reads options up to the end, or up to a subcommand's name, which it returns.
  std::expected<std::optional<std::string_view>, EarlyExit> read_command(const Command& command, OptionMatches& out) {
    // A lone "-" fails the size check, so it is looked up as a subcommand name. Since no
    // positional arguments exist, the first word that is neither an option nor a subcommand ends
    // parsing with an error.
    while (next_ < words_.size()) {
      std::string_view word = words_[next_++];
      if (word.size() > 1 && word.starts_with('-')) {
        Step step = word.starts_with("--") ? read_long(command, word.substr(2), out)
                                           : read_shorts(command, word.substr(1), out);
        if (!step) return std::unexpected(step.error());
      } else if (const Subcommand* subcommand = find_subcommand(command, word)) {
        // Returns a view of the definition's own name, which outlives the word.
        return std::string_view(subcommand->name);
      } else if (command.subcommands && word == help_subcommand) {
        return help_subcommand;
      } else {
        return std::unexpected(unexpected_argument(command, word));
      }
    }
    return std::nullopt;
  }

  const Subcommand* find_subcommand(const Command& command, std::string_view name) const {
    if (!command.subcommands) return nullptr;
    auto found = std::ranges::find(*command.subcommands, name, &Subcommand::name);
    return found == command.subcommands->end() ? nullptr : &*found;
  }

  // Splits "--name=value" at the first '=', so "--user=a=b" gives "a=b". "--user=" attaches an
  // empty value, which take accepts.
  Step read_long(const Command& command, std::string_view body, OptionMatches& out) {
    std::optional<std::string_view> attached;
    if (auto equals = body.find('='); equals != std::string_view::npos) {
      attached = body.substr(equals + 1);
      body = body.substr(0, equals);
    }
    auto option = std::ranges::find(command.options, body, &Option::long_name);
    // The error names the option without its attached value.
    if (option == command.options.end()) return std::unexpected(unexpected_argument(command, fmt::format("--{}", body)));
    return take(command, *option, attached, out);
  }

  // "-abc" is a cluster of short options; one that takes a value takes the rest of the word.
  Step read_shorts(const Command& command, std::string_view letters, OptionMatches& out) {
    while (!letters.empty()) {
      // Compares a single byte with each short name. The error still shows the whole character,
      // through short_letter.
      auto option = std::ranges::find(command.options, letters.front(), [](const Option& o) { return o.short_name; });
      if (option == command.options.end())
        return std::unexpected(unexpected_argument(command, fmt::format("-{}", short_letter(letters))));
      letters.remove_prefix(1);
      if (option->value_name) {
        std::optional<std::string_view> attached;
        // In both "-uadmin" and "-u=admin" the value is "admin". When nothing is left, take looks
        // at the next word instead.
        if (!letters.empty()) attached = letters.starts_with('=') ? letters.substr(1) : letters;
        return take(command, *option, attached, out);
      }
      // Flags in a cluster are taken one at a time, so "-hx" prints help before x is checked.
      if (Step step = take(command, *option, std::nullopt, out); !step) return step;
    }
    return {};
  }

  Step take(const Command& command, const Option& option, std::optional<std::string_view> attached, OptionMatches& out) {
    // Any second use of an option is an error, including a repeat inside one cluster such as
    // "-vv".
    if (out.flag(option.long_name) || out.values.contains(option.long_name))
      return std::unexpected(usage_error(
          command.usage,
          fmt::format("The argument '{}' was provided more than once, but cannot be used multiple times",
                      argument_name(option))));
    if (!option.value_name) return take_flag(command, option, attached, out);

    // The next word is taken as the value only when it does not start with '-', so "--user -x"
    // reports a missing value. Moving next_ on keeps that word from being read again as an option
    // or a subcommand.
    if (!attached && next_ < words_.size() && !words_[next_].starts_with('-')) attached = words_[next_++];
    if (!attached)
      return std::unexpected(usage_error(
          command.usage,
          fmt::format("The argument '{}' requires a value but none was supplied", argument_name(option))));
    // Values are checked for UTF-8 here; unmatched names reach messages through shown instead.
    if (!codec::is_utf8(*attached)) return std::unexpected(invalid_utf8(command.usage));
    out.values.emplace(option.long_name, *attached);
    return {};
  }

  Step take_flag(const Command& command, const Option& option, std::optional<std::string_view> attached,
                 OptionMatches& out) {
    // A flag given a value, as in "--help=x", is refused before help or version could print.
    if (attached)
      return std::unexpected(usage_error(
          command.usage,
          fmt::format("The argument '{}' takes no value, but '{}' was supplied", argument_name(option), shown(*attached))));
    if (option.long_name == "help") return std::unexpected(printed(help_text(command)));
    // Version is honored only when the definition has one; otherwise the name is kept as an
    // ordinary flag.
    if (option.long_name == "version" && definition_.version)
      return std::unexpected(printed(fmt::format("{} {}\n", definition_.name, *definition_.version)));
    out.flags.insert(option.long_name);
    return {};
  }

  // emplace leaves an existing entry untouched, so a given option keeps its value and only missing
  // ones get the default.
  void add_defaults(const Command& command, OptionMatches& out) const {
    for (const Option& option : command.options)
      if (option.default_value) out.values.emplace(option.long_name, *option.default_value);
  }

  // "help [SUBCOMMAND]": the help of the top level, of the subcommand named, or of `help` itself.
  EarlyExit read_help_subcommand(const Command& top) {
    // Takes every word after help as a name. Each is checked for a leading '-' and for UTF-8
    // before any lookup, so "help build -x" fails on "-x".
    const auto rest = std::span(words_).subspan(next_);
    std::vector<std::string_view> names(rest.begin(), rest.end());
    for (std::string_view name : names) {
      if (name.starts_with('-')) return unexpected_argument(top, name);
      if (!codec::is_utf8(name)) return invalid_utf8(top.usage);
    }
    // No names prints the top-level help; the single name help prints help's own page.
    if (names.empty()) return printed(help_text(top));
    if (names.size() == 1 && names.front() == help_subcommand)
      return printed(help_subcommand_text(definition_, program_));
    const Subcommand* subcommand = find_subcommand(top, names.front());
    // A known first name followed by more names reports the second name; an unknown first name
    // reports itself. The names were checked as UTF-8 above, so they go into the message
    // unchanged.
    if (!subcommand || names.size() > 1) {
      std::string_view unknown = subcommand ? names[1] : names[0];
      return usage_error(top.usage, fmt::format("The subcommand '{}' wasn't recognized", unknown));
    }
    return printed(help_text(sub_command(definition_, *subcommand, program_)));
  }

  const Definition& definition_;
  const std::vector<std::string>& words_;
  std::string program_;
  // Starts at 1 to skip the program's path. Both read_command calls share it, and so does take,
  // which may use up a value word.
  std::size_t next_ = 1;
};

}  // namespace

// A fresh Parser for each call, so the cursor always starts right after the program's path.
std::expected<Matches, EarlyExit> parse(const Definition& definition, const std::vector<std::string>& words) {
  return Parser(definition, words).parse();
}

}  // namespace cli
