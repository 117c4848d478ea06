/*
 * Starts child programs on Windows and waits for their exit codes, with helpers that build what
 * CreateProcessW needs. UTF-8 arguments become one command line through windows_command_line, and
 * UTF-8 "NAME=value" entries become a sorted, NUL-separated environment block. environment_with
 * produces such entries from the current environment with some variables replaced. script_command
 * looks for cmd.exe in a list of folders so that it can run a .bat file with /C.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "handle.hpp"
#include "platform/system_path.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "platform/windows_command_line.hpp"

namespace platform {
namespace {

std::wstring wide_of(std::string_view utf8) {
  // wchar_t is 16 bits on Windows, so the UTF-16 units copy over one for one.
  const std::u16string wide = utf16_of_utf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string utf8_of_wide(std::wstring_view wide) { return utf8_of_utf16(std::u16string(wide.begin(), wide.end())); }

bool is_file(const std::filesystem::path& candidate) {
  const DWORD attributes = GetFileAttributesW(extended_length_path(candidate).c_str());
  // Anything present that is not a folder counts; a missing path does not.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A folder the system names through `get` (GetSystemDirectoryW, GetWindowsDirectoryW).
std::optional<std::filesystem::path> system_folder(UINT (*get)(LPWSTR, UINT)) {
  std::wstring buffer(MAX_PATH, L'\0');
  // The getter returns the length without the terminator on success, or the size needed,
  // terminator included, when the buffer is too small.
  UINT length = get(buffer.data(), static_cast<UINT>(buffer.size()));
  // There is one retry at the size asked for; a second shortfall, or a zero for failure, gives no
  // folder.
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = get(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const std::wstring& native = program.native();
  std::vector<std::u16string> arguments;
  for (const auto& argument : args) arguments.push_back(utf16_of_utf8(argument));
  // The program's own path leads the line as the child's first argument.
  const std::u16string line = windows_command_line(std::u16string(native.begin(), native.end()), arguments);
  return std::wstring(line.begin(), line.end());
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  // Ordinal comparison with case ignored, so PATH and Path name one variable.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// A name starts after the first character, so that the drive entries "=C:=C:\..." keep theirs.
std::wstring_view name_of(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// "NAME=value" entries sorted by name without regard to case, as the system keeps an environment
// block, each ended by a NUL, and one more NUL after the last.
std::wstring environment_block(const std::vector<std::string>& entries) {
  std::vector<std::wstring> wide;
  for (const auto& entry : entries) wide.push_back(wide_of(entry));
  // stable_sort keeps entries that share a name in their given order.
  std::ranges::stable_sort(wide, [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view x = name_of(a), y = name_of(b);
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& entry : wide) {
    block += entry;
    block += L'\0';
  }
  // This extra NUL after the last entry's own NUL ends the block.
  block += L'\0';
  return block;
}

}  // namespace

std::vector<std::filesystem::path> search_path_folders(std::string_view list) {
  std::vector<std::filesystem::path> folders;
  // The `<=` lets the piece after the last ';' be read. Example: "a;;b;" keeps "a" and "b" and
  // skips the empty pieces between and after them; an empty list gives no folders.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (end > start) folders.push_back(path_from_utf8(list.substr(start, end - start)));
    start = end + 1;
  }
  return folders;
}

std::vector<std::filesystem::path> system_program_folders() {
  std::vector<std::filesystem::path> folders;
  // The system folder comes first, then the Windows folder; a folder the system cannot name is
  // left out.
  if (auto folder = system_folder(GetSystemDirectoryW)) folders.push_back(*folder);
  if (auto folder = system_folder(GetWindowsDirectoryW)) folders.push_back(*folder);
  return folders;
}

std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::vector<std::filesystem::path>& folders) {
  const std::filesystem::path file = path_from_utf8(name);
  // The first folder in the list that holds a non-folder item of that name wins.
  for (const auto& folder : folders)
    if (is_file(folder / file)) return folder / file;
  return std::nullopt;
}

ScriptCommand script_command(std::string_view stem, const std::string& search_path,
                             const std::filesystem::path& launcher_folder) {
  // Search order: the given search path, the launcher's folder, the system folders, then this
  // process's own PATH.
  std::vector<std::filesystem::path> folders = search_path_folders(search_path);
  folders.push_back(launcher_folder);
  std::ranges::copy(system_program_folders(), std::back_inserter(folders));
  if (auto own = environment_variable("PATH")) std::ranges::copy(search_path_folders(*own), std::back_inserter(folders));
  // If no folder holds cmd.exe, the program stays empty; the arguments make cmd.exe run stem.bat
  // and exit.
  return {find_program("cmd.exe", folders), {"/C", std::string(stem) + ".bat"}};
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::wstring> names;
  for (const auto& variable : variables) names.push_back(wide_of(variable.first));
  // An existing entry is dropped when its name matches a replaced one, with case ignored.
  auto is_replaced = [&](std::wstring_view entry) {
    return std::ranges::any_of(names, [&](const std::wstring& name) { return same_name(name_of(entry), name); });
  };
  std::vector<std::string> environment;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of NUL-ended entries closed by an empty one; a null block yields no
  // entries.
  for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1)
    if (!is_replaced(entry)) environment.push_back(utf8_of_wide(entry));
  if (block) FreeEnvironmentStringsW(block);
  // The new variables come last, in their given order and unsorted; environment_block sorts
  // entries when a block is built.
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

std::expected<int, RunFailure> run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options) {
  // CreateProcessW may write into the command line, so it is kept in a modifiable wstring.
  std::wstring line = command_line(program, args);
  // Without options.environment, a null block is passed and the child inherits this process's
  // environment.
  std::wstring environment = options.environment ? environment_block(*options.environment) : std::wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // bInheritHandles is TRUE, so this process's inheritable handles pass to the child.
  PROCESS_INFORMATION process{};
  // The working folder stays in its plain form: cmd.exe cannot work in an extended-length one.
  const BOOL started =
      CreateProcessW(extended_length_path(program).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     options.environment ? environment.data() : nullptr,
                     options.working_folder ? options.working_folder->c_str() : nullptr, &startup, &process);
  if (!started) return std::unexpected(RunFailure{RunFailure::Stage::Start, IoError::last_os_error()});
  // The child's process and thread handles are owned from here, so every return closes both.
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  // The lambda reads the last error when it is called, right after the failing wait call.
  auto wait_failure = [] { return std::unexpected(RunFailure{RunFailure::Stage::Wait, IoError::last_os_error()}); };
  if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0) return wait_failure();
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(child.get(), &exit_code)) return wait_failure();
  // The DWORD exit code is cast to int, so 0xFFFFFFFF comes back as -1.
  return static_cast<int>(exit_code);
}

}  // namespace platform
