/*
 * Splits a Windows command line into the program's name and its arguments, keeping the UTF-16 code
 * units unchanged, and converts UTF-16 to UTF-8. read_program uses simpler quoting for the name;
 * read_arguments then starts at the index it returns. The conversion refuses any unpaired
 * surrogate and reports where it sits.
 */
#include "cli/windows_command_line.hpp"

#include "codec/utf8.hpp"

namespace cli {

namespace {

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

std::size_t skip_blanks(std::u16string_view line, std::size_t at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  return at;
}

// Quotes only toggle quoting in the program's name; backslashes are ordinary there.
std::size_t read_program(std::u16string_view line, std::u16string& program) {
  bool quoted = false;
  std::size_t at = 0;
  for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
    if (line[at] == u'"')
      quoted = !quoted;
    else
      program += line[at];
  }
  // Returns the index of the first argument, past the blanks that follow the name.
  return skip_blanks(line, at);
}

std::vector<std::u16string> read_arguments(std::u16string_view line, std::size_t at) {
  std::vector<std::u16string> arguments;
  std::u16string current;
  bool quoted = false;
  while (at < line.size()) {
    char16_t unit = line[at];
    // A blank outside quotes ends the argument, even an empty one made by "". A run of blanks
    // counts as one break.
    if (is_blank(unit) && !quoted) {
      arguments.push_back(std::move(current));
      current.clear();
      at = skip_blanks(line, at);
    } else if (unit == u'\\') {
      // Backslashes are literal unless a quote follows them. Then 2n backslashes give n, and the
      // quote still opens or closes quoting, while 2n+1 give n and a literal quote. Three
      // backslashes and a quote give one backslash and a quote.
      std::size_t run_end = line.find_first_not_of(u'\\', at);
      if (run_end == std::u16string_view::npos) run_end = line.size();
      std::size_t run = run_end - at;
      bool before_quote = run_end < line.size() && line[run_end] == u'"';
      current.append(before_quote ? run / 2 : run, u'\\');
      at = run_end;
      if (before_quote && run % 2 == 1) {
        current += u'"';
        ++at;
      }
    } else if (unit == u'"' && quoted) {
      if (at + 1 == line.size()) break;  // a closing quote at the very end still yields the argument
      // Inside quotes, "" is one literal quote, and quoting goes on.
      if (line[at + 1] == u'"') {
        current += u'"';
        at += 2;
      } else {
        quoted = false;
        ++at;
      }
    } else {
      if (unit == u'"')
        quoted = true;
      else
        current += unit;
      ++at;
    }
  }
  // A trailing blank has already pushed the last argument. Only unfinished text is pushed here, or
  // a final "" that the break left quoted, which gives an empty argument.
  if (!current.empty() || quoted) arguments.push_back(std::move(current));
  return arguments;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

SplitCommandLine split_windows_command_line(std::u16string_view line) {
  SplitCommandLine split;
  std::size_t rest = read_program(line, split.program);
  split.arguments = read_arguments(line, rest);
  return split;
}

std::expected<std::string, UnpairedSurrogate> utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char16_t unit = text[at];
    // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (is_high_surrogate(unit) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
      codec::append_code_point(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00));
      ++at;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      // The index counts the code units before the stray surrogate.
      return std::unexpected(UnpairedSurrogate{at});
    } else {
      codec::append_code_point(out, unit);
    }
  }
  return out;
}

}  // namespace cli
