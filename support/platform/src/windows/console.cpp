#include "platform/console.hpp"

#include <windows.h>


namespace platform {
namespace {

HANDLE standard_handle(Stream stream) {
  return GetStdHandle(stream == Stream::Input ? STD_INPUT_HANDLE
                      : stream == Stream::Output ? STD_OUTPUT_HANDLE
                                                 : STD_ERROR_HANDLE);
}

void write_bytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return;
    bytes.remove_prefix(written);
  }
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
    write_bytes(handle, text.substr(0, escape));
    if (escape == std::string_view::npos) return;
    text.remove_prefix(escape + 2);
    const std::size_t end = text.find('m');
    if (end == std::string_view::npos) return;
    if (console) SetConsoleTextAttribute(handle, attributes_of(text.substr(0, end), original));
    text.remove_prefix(end + 1);
  }
}

}  // namespace platform
