/*
 * Answers questions about the running program and its surroundings through Windows calls, turning
 * UTF-16 results into UTF-8 strings or paths. Calls that fill a caller's buffer are repeated with
 * a larger one until the answer fits, and failures come back as IoError values or empty optionals.
 * A stream counts as a terminal when it is a console or a named pipe of an MSYS or Cygwin
 * terminal.
 */
#include "platform/system.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <fmt/format.h>

#include "platform/text.hpp"
#include "platform/windows_command_line.hpp"

namespace platform {
namespace {

std::filesystem::path path_of_wide(const wchar_t* text) { return std::filesystem::path(std::wstring(text)); }

std::u16string wide_of(std::string_view utf8) { return utf16_of_utf8(utf8); }

// wchar_t is 16 bits wide on Windows, so the UTF-16 units are read as wide characters unchanged.
const wchar_t* as_wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

HANDLE handle_of(Stream stream) {
  switch (stream) {
    case Stream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case Stream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::Error: return GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The pipes of the MSYS and Cygwin terminals carry names such as \msys-1888ae32e00d56aa-pty0-to-master.
bool is_msys_terminal_pipe(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO ends in a one-character array; the array behind it gives room for MAX_PATH
  // more, and a longer name fails the call, so the pipe is not taken for a terminal.
  struct {
    FILE_NAME_INFO info;
    wchar_t rest[MAX_PATH];
  } name{};
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, &name, sizeof name)) return false;
  const std::wstring_view text(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t));
  const bool named = text.find(L"msys-") != std::wstring_view::npos || text.find(L"cygwin-") != std::wstring_view::npos;
  return named && text.find(L"-pty") != std::wstring_view::npos;
}

}  // namespace

// The parameters go unused: the words come from the UTF-16 command line, so no argument passes
// through the narrow code page.
std::vector<std::string> command_line_words(int, char**) {
  const wchar_t* line = GetCommandLineW();
  const std::wstring_view wide(line ? line : L"");
  const SplitCommandLine split = split_windows_command_line(std::u16string(wide.begin(), wide.end()));
  std::vector<std::string> words;
  // An empty program name, as from a quoted "" at the start of the line, falls back to the
  // executable's path, or to an empty word when that fails too.
  if (!split.program.empty()) {
    words.push_back(utf8_of_utf16(split.program));
  } else {
    auto executable = executable_path();
    words.push_back(executable ? utf8_of(*executable) : std::string());
  }
  for (const auto& argument : split.arguments) words.push_back(utf8_of_utf16(argument));
  return words;
}

std::expected<std::filesystem::path, IoError> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::unexpected(IoError::last_os_error());
    // A truncated path comes back with the buffer's full size as its length, so only a shorter
    // length proves the whole path arrived; the buffer doubles from MAX_PATH until then.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: the path is longer than the buffer
  }
}

std::optional<std::filesystem::path> user_profile_folder() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
  std::optional<std::filesystem::path> profile;
  if (SUCCEEDED(result) && folder) profile = path_of_wide(folder);
  CoTaskMemFree(folder);  // also when the call failed, as it may have allocated
  return profile;
}

unsigned processor_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

bool is_terminal(Stream stream) {
  const HANDLE handle = handle_of(stream);
  return is_console(handle) || is_msys_terminal_pipe(handle);
}

std::optional<std::size_t> terminal_width(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle_of(stream), &info)) return std::nullopt;
  // The visible window, not the whole screen buffer, gives the width: Left 0 and Right 79 make 80
  // columns.
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (width <= 0) return std::nullopt;
  return static_cast<std::size_t>(width);
}

std::expected<void, IoError> fill_random(std::span<unsigned char> bytes) {
  // Asked for in pieces a ULONG can count.
  constexpr std::size_t piece = 1u << 30;
  // An empty span asks for nothing and succeeds; 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
  for (std::size_t done = 0; done < bytes.size(); done += piece) {
    const auto length = static_cast<ULONG>(std::min(piece, bytes.size() - done));
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data() + done, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
      return std::unexpected(IoError::custom(IoKind::Other, fmt::format("BCryptGenRandom failed with status {:#010x}",
                                                                        static_cast<unsigned long>(status))));
  }
  return {};
}

std::optional<std::string> environment_variable(const char* name) {
  const std::u16string wide_name = wide_of(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // A length of 0 also answers a variable that is set but empty, so the error is cleared first
    // and only ERROR_ENVVAR_NOT_FOUND then means absent.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(as_wide(wide_name), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A buffer too small gets back the size needed, terminator included: a 300-character value
    // first returns 301, and the read into 301 units then returns 300.
    if (length < value.size()) {
      value.resize(length);
      return utf8_of_utf16(std::u16string(value.begin(), value.end()));
    }
    value.resize(length);  // the size asked for, terminator included
  }
}

std::string_view system_name() { return "windows"; }

}  // namespace platform
