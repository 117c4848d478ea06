// Stands in for "cmd.exe" in the Windows end-to-end tests: Wine's own cmd takes "start.bat" for
// its built-in START and never runs the script. Each call appends its arguments (joined by
// spaces) as one line to "pause.log" beside this program and writes "call-<n>.txt" there: its
// arguments, working folder and environment block, one item a line, all as UTF-8. Run in a console
// (the closing pause runs in the launcher's), it also writes the console's code pages, its width
// and what its screen shows, one row a line.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <string_view>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating NUL
  return out;
}

std::wstring own_folder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L"\\/") + 1);
}

// The console's code pages and the rows of its screen buffer up to the cursor's, each without its
// trailing blanks.
void record_console(std::ofstream& record) {
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return;
  record << "codepages " << GetConsoleCP() << " " << GetConsoleOutputCP() << "\n";
  record << "width " << info.srWindow.Right - info.srWindow.Left + 1 << "\n";
  std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, row}, &read);
    std::wstring_view shown(cells.data(), read);
    shown = shown.substr(0, shown.find_last_not_of(L' ') + 1);
    record << "row " << utf8(shown.data(), static_cast<int>(shown.size())) << "\n";
  }
  CloseHandle(screen);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring folder = own_folder();

  std::string joined;
  for (int i = 1; i < count; ++i) joined += (i > 1 ? " " : "") + utf8(args[i]);
  int calls = 0;
  {
    std::ifstream log((folder + L"pause.log").c_str());
    for (std::string line; std::getline(log, line);) ++calls;
  }
  std::ofstream((folder + L"pause.log").c_str(), std::ios::app | std::ios::binary) << joined << "\n";

  std::ofstream record((folder + L"call-" + std::to_wstring(calls + 1) + L".txt").c_str(), std::ios::binary);
  for (int i = 1; i < count; ++i) record << "arg " << utf8(args[i]) << "\n";
  wchar_t cwd[MAX_PATH * 4];
  record << "cwd " << utf8(cwd, static_cast<int>(GetCurrentDirectoryW(MAX_PATH * 4, cwd))) << "\n";
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) record << "env " << utf8(entry) << "\n";
  FreeEnvironmentStringsW(block);
  record_console(record);
  return 0;
}
