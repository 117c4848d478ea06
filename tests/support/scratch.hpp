#pragma once
// Test helpers: a scratch folder per test and small file-tree utilities.

#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

namespace fs = std::filesystem;

// The C library's environment calls differ: MinGW has _putenv_s (which also sets the Win32
// environment block) instead of setenv/unsetenv.
inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_environment(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

inline int process_id() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

// A new folder "<prefix>XXXXXX" in the temporary folder (MinGW has no mkdtemp).
inline fs::path make_unique_folder(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (;;) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    const fs::path candidate = fs::temp_directory_path() / name;
    if (fs::create_directory(candidate)) return candidate;
  }
}

// A fresh folder, removed with its content at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() : path_(make_unique_folder("vvtest-")) {}
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Points the temporary folder (TMPDIR, on Windows TMP) at `folder` while in scope.
class TemporaryFolderOverride {
 public:
#ifdef _WIN32
  static constexpr const char* variable = "TMP";
#else
  static constexpr const char* variable = "TMPDIR";
#endif
  explicit TemporaryFolderOverride(const fs::path& folder) {
    if (const char* old = std::getenv(variable)) previous_ = old;
    set_environment(variable, folder.string());
  }
  ~TemporaryFolderOverride() {
    if (previous_) set_environment(variable, *previous_);
    else unset_environment(variable);
  }

 private:
  std::optional<std::string> previous_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every item below `root`: folders as "name/", files with their content.
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::u8string name = fs::relative(item.path(), root).generic_u8string();
    const std::string relative(name.begin(), name.end());
    if (item.is_directory()) tree[relative + "/"] = "";
    else tree[relative] = read_file(item.path());
  }
  return tree;
}

// A path from UTF-8 text, on Windows too, where a narrow string is taken in the ANSI code page.
inline fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Makes the items of `tree` (as tree_of gives them) below `root`.
inline void make_tree(const fs::path& root, const std::map<std::string, std::string>& tree) {
  fs::create_directories(root);
  for (const auto& [name, content] : tree)
    name.ends_with("/") ? (void)fs::create_directories(root / utf8_path(name)) : write_file(root / utf8_path(name), content);
}

// The names directly in `folder`.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

inline bool is_empty_folder(const fs::path& folder) { return fs::is_directory(folder) && fs::is_empty(folder); }

// Runs a shell command; true when it exits with 0.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string shell_quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Bytes that compress but are not trivial, so that several buffers of a decoder are used.
inline std::string varied_content(std::size_t size, unsigned seed) {
  std::string out;
  out.reserve(size);
  unsigned state = seed * 2654435761u + 1;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    out += (state >> 16) % 4 == 0 ? static_cast<char>(state >> 8) : "client data "[out.size() % 12];
  }
  return out;
}

}  // namespace testsupport
