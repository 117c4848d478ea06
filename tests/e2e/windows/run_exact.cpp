// Starts a program with an exact command line, which Wine hands on unchanged between Windows
// programs (arguments given to Wine from Linux are quoted anew). Usage:
//   run_exact <program> <file holding the UTF-8 command line>
// Standard streams are inherited; the exit code is the program's, or 127 when it cannot start.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 3) return 127;
  std::ifstream file(args[2], std::ios::binary);
  std::wstring command_line = wide({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(args[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return 127;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 127;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
