// The extended-length form the Windows calls take past 260 characters.
#include "platform/system_path.hpp"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Holds up to 32768 wide characters, the extended-path maximum. It is then cut to the length
// GetCurrentDirectoryW reports.
std::wstring current_folder() {
  std::wstring folder(32768, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

TEST(ExtendedLengthPath, IsTheAbsolutePathWithBackslashesOnlyAndNoDotParts) {
  const std::wstring here = current_folder();
  const std::wstring long_name(300, L'x');
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {LR"(C:\Games\client)", LR"(\\?\C:\Games\client)"},
      {L"C:/Games/./old/../client/", LR"(\\?\C:\Games\client\)"},
      {LR"(\\server\share\Games\client)", LR"(\\?\UNC\server\share\Games\client)"},
      {L"C:\\Games\\" + long_name + L"\\mods", L"\\\\?\\C:\\Games\\" + long_name + L"\\mods"},
      {L"client\\mods", L"\\\\?\\" + here + L"\\client\\mods"},
      {LR"(\\?\C:\Games\..\kept)", LR"(\\?\C:\Games\..\kept)"},  // already in the form: taken as it is
      {LR"(\\.\pipe\name)", LR"(\\.\pipe\name)"},
      {L"", L""},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(platform::extended_length_path(fs::path(given)).native(), expected) << fs::path(given).string();
}

}  // namespace
