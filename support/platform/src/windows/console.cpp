#include "platform/console.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/descriptor.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

HANDLE standard_handle(Stream stream) {
  return GetStdHandle(stream == Stream::Input ? STD_INPUT_HANDLE
                      : stream == Stream::Output ? STD_OUTPUT_HANDLE
                                                 : STD_ERROR_HANDLE);
}

bool is_console_handle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

std::expected<void, IoError> write_console(HANDLE handle, std::string_view utf8) {
  constexpr std::size_t most_units = 8192;
  const std::u16string text = utf16_of_utf8(utf8);
  std::u16string_view rest = text;
  while (!rest.empty()) {
    std::size_t piece = std::min(rest.size(), most_units);
    if (piece < rest.size() && is_high_surrogate(rest[piece - 1])) --piece;  // a pair stays whole
    DWORD written = 0;
    if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(piece), &written, nullptr))
      return std::unexpected(IoError::last_os_error());
    rest.remove_prefix(written);
  }
  return {};
}

// One read of the console in line mode: the typed line with its carriage return and line feed, or
// as much of it as the buffer holds. A line that starts with Ctrl-Z ends the input, as it does when
// the console is read as a file.
std::expected<std::string, IoError> read_console(HANDLE input) {
  constexpr char16_t end_of_input = 0x1A;
  std::u16string units(4096, u'\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(input, units.data(), static_cast<DWORD>(units.size() - 1), &got, nullptr)) {
      if (GetLastError() == ERROR_OPERATION_ABORTED) continue;  // Ctrl-C: its handler decides
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) continue;  // likewise; a line has at least its line end
    if (is_high_surrogate(units[got - 1])) {
      DWORD low = 0;
      if (!ReadConsoleW(input, units.data() + got, 1, &low, nullptr)) return std::unexpected(IoError::last_os_error());
      got += low;
    }
    if (units[0] == end_of_input) return std::string();
    return utf8_of_utf16(std::u16string_view(units.data(), got));
  }
}

std::expected<std::string, IoError> read_file(HANDLE input) {
  char buffer[4096];
  DWORD got = 0;
  if (ReadFile(input, buffer, sizeof buffer, &got, nullptr)) return std::string(buffer, got);
  if (GetLastError() == ERROR_BROKEN_PIPE) return std::string();  // the writer has closed the pipe
  return std::unexpected(IoError::last_os_error());
}

// The foreground that one sequence's parameters ("0", "1", "31", "38;5;8") ask for, over the
// background of `original`; "0" is `original` itself.
WORD attributes_of(std::string_view parameters, WORD original) {
  const WORD background = original & 0xF0;
  if (parameters == "38;5;8") return background | FOREGROUND_INTENSITY;
  if (parameters == "31") return background | FOREGROUND_RED;
  if (parameters == "32") return background | FOREGROUND_GREEN;
  if (parameters == "33") return background | FOREGROUND_RED | FOREGROUND_GREEN;
  if (parameters == "34") return background | FOREGROUND_BLUE;
  if (parameters == "36") return background | FOREGROUND_GREEN | FOREGROUND_BLUE;
  return original;  // the reset, and bold, which a console cannot show
}

}  // namespace

bool console_lines_end_with_carriage_return() { return true; }

bool enable_escape_sequences(Stream stream) {
  const HANDLE handle = standard_handle(stream);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return true;  // not a console: the sequences pass as bytes
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void write_with_text_attributes(Stream stream, std::string_view text) {
  const HANDLE handle = standard_handle(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool console = GetConsoleScreenBufferInfo(handle, &info) != 0;
  const WORD original = info.wAttributes;
  while (!text.empty()) {
    const std::size_t escape = text.find("\x1b[");
    (void)write_text(stream, text.substr(0, escape));
    if (escape == std::string_view::npos) return;
    text.remove_prefix(escape + 2);
    const std::size_t end = text.find('m');
    if (end == std::string_view::npos) return;
    if (console) SetConsoleTextAttribute(handle, attributes_of(text.substr(0, end), original));
    text.remove_prefix(end + 1);
  }
}

std::expected<void, IoError> write_text(Stream stream, std::string_view text) {
  const HANDLE handle = standard_handle(stream);
  if (is_console_handle(handle)) return write_console(handle, text);
  return write_all(static_cast<int>(stream), text);
}

std::expected<std::string, IoError> read_standard_input() {
  const HANDLE input = standard_handle(Stream::Input);
  return is_console_handle(input) ? read_console(input) : read_file(input);
}

bool is_console(Stream stream) { return is_console_handle(standard_handle(stream)); }

}  // namespace platform
