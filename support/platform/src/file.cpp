#include <array>
#include <string>
#include <string_view>

#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "platform/panic.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryInfix = ".virovudized-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;
// The longest name a folder takes: 255 bytes on POSIX file systems, 255 UTF-16 units on NTFS. A
// UTF-8 text has at least as many bytes as UTF-16 units, so a name within it in bytes fits both.
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kTemporaryExtra = 1 + kTemporaryInfix.size() + kRandomLength + kTemporarySuffix.size();

// The start of a long name that leaves room for the temporary name's other parts, cut before a
// character, never inside one; the random part keeps the shortened names apart.
std::string_view temporary_base(std::string_view name) {
  if (name.size() + kTemporaryExtra <= kNameLimit) return name;
  std::size_t kept = kNameLimit - kTemporaryExtra;
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  return name.substr(0, kept);
}

}  // namespace

std::string random_name(std::string_view prefix) {
  std::array<unsigned char, kRandomLength> bytes{};
  if (auto filled = fill_random(bytes); !filled) panic("the system's random source failed: " + filled.error().message());
  std::string name(prefix);
  // 256 % 62 leaves a slight bias, harmless for a name that only has to be unlikely to exist.
  for (unsigned char byte : bytes) name += kAlphabet[byte % kAlphabet.size()];
  return name;
}

bool is_random_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomLength || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(kAlphabet) == std::string_view::npos;
}

fs::path link_target(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    if (own_file_type(path) != fs::file_type::symlink) return path;
    std::error_code error;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

fs::path temporary_sibling(const fs::path& target) {
  const std::string base(temporary_base(utf8_of(target.filename())));
  const std::string name = random_name("." + base + std::string(kTemporaryInfix)) + std::string(kTemporarySuffix);
  return target.parent_path() / path_from_utf8(name);
}

bool is_temporary_sibling(const fs::path& file) {
  const std::string name = utf8_of(file.filename());
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - kTemporarySuffix.size());
  if (stem.size() < 2 + kTemporaryInfix.size() + kRandomLength) return false;  // ".", the target's name, infix, random
  const std::string_view prefix = stem.substr(0, stem.size() - kRandomLength);
  return prefix.ends_with(kTemporaryInfix) && is_random_name(stem, prefix);
}

}  // namespace platform
