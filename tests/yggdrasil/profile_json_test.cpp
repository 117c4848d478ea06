/*
 * Checks that write_user_profile writes the ten keys in one fixed order, with null for each absent
 * field, JSON escapes for quotes and UTF-8 bytes passed through, and that reading the written text
 * back gives an equal profile.
 */
#include <gtest/gtest.h>

#include "yggdrasil/json.hpp"

namespace {

std::string written(const yggdrasil::UserProfile& profile) {
  json::Writer out;
  yggdrasil::write_user_profile(out, profile);
  return out.take();
}

TEST(UserProfileJson, WritesAllTenKeysInOrder) {
  EXPECT_EQ(written({.id = "i", .name = "n"}),
            R"({"agent":null,"id":"i","name":"n","userId":null,"createdAt":null,"legacyProfile":null,)"
            R"("suspended":null,"paid":null,"migrated":null,"legacy":null})");
  // The positional fields follow the written key order, from agent to legacy.
  const yggdrasil::UserProfile full{"a\"", "i", "n\xC3\xA9", "u", 1700000000000, true, false, true, false, true};
  EXPECT_EQ(written(full), R"({"agent":"a\"","id":"i","name":"n)"
                           "\xC3\xA9"
                           R"(","userId":"u","createdAt":1700000000000,"legacyProfile":true,)"
                           R"("suspended":false,"paid":true,"migrated":false,"legacy":true})");
  EXPECT_EQ(json::read_document<yggdrasil::UserProfile>(written(full)).value(), full);
}

}  // namespace
