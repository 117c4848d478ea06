/*
 * Converts UTF-8 to paths and back; Windows paths hold UTF-16 as wchar_t, so both go through the
 * UTF-16 conversions.
 */
#include "platform/text.hpp"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  const std::u16string wide = utf16_of_utf8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return utf8_of_utf16(std::u16string(wide.begin(), wide.end()));
}

}  // namespace platform
