#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/file.hpp"
#include "platform/panic.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryInfix = ".virovudized-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;

std::string random_letters_and_digits() {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, kRandomLength> bytes{};
  if (auto filled = fill_random(bytes); !filled) panic("the system's random source failed: " + filled.error().message());
  std::string letters;
  for (unsigned char byte : bytes) letters += alphabet[byte % alphabet.size()];
  return letters;
}

}  // namespace

fs::path link_target(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) return path;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

fs::path temporary_sibling(const fs::path& target) {
  const std::string name = "." + utf8_of(target.filename()) + std::string(kTemporaryInfix) + random_letters_and_digits() +
                           std::string(kTemporarySuffix);
  return target.parent_path() / path_from_utf8(name);
}

bool is_temporary_sibling(const fs::path& file) {
  const std::string name = utf8_of(file.filename());
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - kTemporarySuffix.size());
  if (stem.size() < 2 + kTemporaryInfix.size() + kRandomLength) return false;  // ".", the target's name, infix, random
  const std::string_view random = stem.substr(stem.size() - kRandomLength);
  return stem.substr(stem.size() - kRandomLength - kTemporaryInfix.size(), kTemporaryInfix.size()) == kTemporaryInfix &&
         std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace platform
