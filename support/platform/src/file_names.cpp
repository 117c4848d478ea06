#include "platform/file_names.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

// Windows also counts the Latin-1 superscripts one to three as the digits of COM and LPT.
bool is_port_digit(std::string_view text) {
  static constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (text.size() == 1 && text[0] >= '1' && text[0] <= '9') || std::ranges::find(superscripts, text) != superscripts.end();
}

// The device a name stands for: its part before the first dot, blanks at its end ignored.
bool names_device(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = ascii_upper(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return (upper.starts_with("COM") || upper.starts_with("LPT")) && is_port_digit(std::string_view(upper).substr(3));
}

bool is_forbidden_character(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view(":<>\"|?*").find(c) != std::string_view::npos;
}

}  // namespace

bool windows_drops_end_of(std::string_view component) {
  return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

bool windows_can_hold(std::string_view component) {
  if (component.empty() || windows_drops_end_of(component)) return false;
  if (std::ranges::any_of(component, is_forbidden_character)) return false;
  return !names_device(component);
}

}  // namespace platform
