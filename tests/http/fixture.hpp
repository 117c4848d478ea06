#pragma once
// What the HTTP tests share: a runtime for the exchanges, a test server, a scratch folder and
// environment variables that are restored after each test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "runtime/runtime.hpp"
#include "support/scratch.hpp"
#include "test_server.hpp"

namespace http_test {

class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) testsupport::set_environment(name, *value);
      else testsupport::unset_environment(name);
    }
  }
  void set(const std::string& name, const std::string& value) {
    remember(name);
    testsupport::set_environment(name, value);
  }
  void unset(const std::string& name) {
    remember(name);
    testsupport::unset_environment(name);
  }

 private:
  void remember(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::filesystem::path scratch_folder() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  auto folder = std::filesystem::temp_directory_path() /
                ("http_test_" + std::to_string(testsupport::process_id()) + "_" + test->test_suite_name() + "_" + test->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A file of `size` bytes that differ from place to place, so misordered pieces show.
inline std::filesystem::path patterned_file(const std::filesystem::path& folder, std::size_t size) {
  std::string content(size, '\0');
  std::minstd_rand generator(7);
  for (char& byte : content) byte = static_cast<char>(generator());
  const auto path = folder / "pack.zip";
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

class HttpTest : public testing::Test {
 protected:
  void SetUp() override {
    // A proxy in the test machine's environment would otherwise carry every loopback exchange.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      environment.unset(name);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  ScopedEnvironment environment;
  runtime::Runtime runtime;
  test_server::Server server;
  std::filesystem::path folder = scratch_folder();
};

}  // namespace http_test
