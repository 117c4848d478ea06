#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/process.hpp"

namespace {

TEST(SearchPath, NamesEachNonEmptyEntryInOrder) {
  const char separator = std::filesystem::path::preferred_separator == '\\' ? ';' : ':';
  const std::string list = std::string("first") + separator + separator + "second" + separator;
  const std::vector<std::filesystem::path> expected{"first", "second"};
  EXPECT_EQ(platform::search_path_folders(list), expected);
  EXPECT_TRUE(platform::search_path_folders("").empty());
}

TEST(Environment, VariablesReplaceInheritedOnesAndFollowInTheirOrder) {
  ::setenv("PLATFORM_TEST_KEPT", "kept", 1);
  ::setenv("PLATFORM_TEST_REPLACED", "old", 1);
  const auto environment = platform::environment_with({{"PLATFORM_TEST_REPLACED", "new"}, {"PLATFORM_TEST_ADDED", ""}});
  auto position = [&](const std::string& entry) { return std::ranges::find(environment, entry) - environment.begin(); };
  const auto end = static_cast<std::ptrdiff_t>(environment.size());
  EXPECT_LT(position("PLATFORM_TEST_KEPT=kept"), end);
  EXPECT_EQ(position("PLATFORM_TEST_REPLACED=old"), end);
  EXPECT_EQ(position("PLATFORM_TEST_REPLACED=new"), end - 2);
  EXPECT_EQ(position("PLATFORM_TEST_ADDED="), end - 1);
}

}  // namespace
