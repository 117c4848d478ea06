/*
 * Gives a path its extended-length form, made absolute and prefixed with \\?\, so Windows calls
 * are not held to MAX_PATH; an empty or already prefixed path, or one GetFullPathNameW cannot
 * resolve, is returned unchanged.
 */
#include "platform/system_path.hpp"

#include <windows.h>

#include <string>

namespace platform {

std::filesystem::path extended_length_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.empty() || text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return path;
  std::wstring full(text.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size asked for, terminator included
  }
  // A share such as \\server\share becomes \\?\UNC\server\share.
  if (full.starts_with(LR"(\\)")) return std::filesystem::path(LR"(\\?\UNC\)" + full.substr(2));
  return std::filesystem::path(LR"(\\?\)" + full);
}

}  // namespace platform
