/*
 * TempFolder creates a unique folder with mkdtemp and removes it with its content when destroyed.
 * write_text and read_text write and read whole files as raw bytes.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its content at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace virovudized::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "state-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of pattern, not a
    // temporary copy.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error-code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace virovudized::testing
