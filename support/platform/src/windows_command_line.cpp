/*
 * Splits a Windows command line into the program's name and its arguments, and joins them back by
 * quoting each word; the name is read with quotes that only toggle, the arguments with backslash
 * runs and doubled quotes as well.
 */
#include "platform/windows_command_line.hpp"

namespace platform {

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
  // Blanks end the name only outside quotes: "C:\Program Files\x.exe" -v gives C:\Program
  // Files\x.exe.
  for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
    if (line[at] == u'"')
      quoted = !quoted;
    else
      program += line[at];
  }
  return skip_blanks(line, at);
}

std::vector<std::u16string> read_arguments(std::u16string_view line, std::size_t at) {
  std::vector<std::u16string> arguments;
  std::u16string current;
  bool quoted = false;
  while (at < line.size()) {
    char16_t unit = line[at];
    // An unquoted blank ends the word even when it is empty, so "" followed by a blank still
    // yields an empty argument.
    if (is_blank(unit) && !quoted) {
      arguments.push_back(std::move(current));
      current.clear();
      at = skip_blanks(line, at);
    } else if (unit == u'\\') {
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
  // The last word is kept when it has text or opened a quote, so a trailing "" counts as an empty
  // argument.
  if (!current.empty() || quoted) arguments.push_back(std::move(current));
  return arguments;
}

void append_quoted(std::u16string& line, std::u16string_view word) {
  // A non-empty word without blank, tab, newline, vertical tab or quote goes out bare; an empty
  // one becomes "" so it still counts.
  if (!word.empty() && word.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    line += word;
    return;
  }
  line += u'"';
  std::size_t backslashes = 0;
  for (char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only before a quote, with one more to escape an inner quote: a\"b
    // becomes "a\\\"b".
    line.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, u'\\');
  line += u'"';
}

}  // namespace

SplitCommandLine split_windows_command_line(std::u16string_view line) {
  SplitCommandLine split;
  std::size_t rest = read_program(line, split.program);
  split.arguments = read_arguments(line, rest);
  return split;
}

std::u16string windows_command_line(std::u16string_view program, std::span<const std::u16string> arguments) {
  std::u16string line;
  append_quoted(line, program);
  for (const auto& argument : arguments) {
    line += u' ';
    append_quoted(line, argument);
  }
  return line;
}

}  // namespace platform
