/*
 * Checks how environment variables turn into the launcher's directories. env_path reads one
 * variable and reports a blank or malformed value as unset; data_root tries several in order, and
 * config_dir and cache_dir build on its result.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tesk::core {
namespace {

using test::ScopedEnv;

TEST(EnvPathTest, TrimsAndTreatsBlankOrInvalidAsUnset) {
  struct Case {
    const char* value;
    std::optional<std::string> expected;
  };
  // The byte 0xFF never occurs in valid UTF-8, so that value counts as unset. A relative path is
  // returned as it stands.
  const Case cases[] = {
      {nullptr, std::nullopt},        {"", std::nullopt},         {" \t\n", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},  // ideographic space only
      {"  /data/x \n", "/data/x"},    {"\xFF/bad", std::nullopt}, {"rel/dir", "rel/dir"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("TESK_TEST_VARIABLE", c.value);
    EXPECT_EQ(env_path("TESK_TEST_VARIABLE"), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(DataRootTest, FallsBackThroughTheVariables) {
  // Clearing all four first keeps the machine's own environment from deciding the result.
  ScopedEnv data("TESK_DATA_ROOT", nullptr);
  ScopedEnv local("LOCALAPPDATA", nullptr);
  ScopedEnv profile("USERPROFILE", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(data_root(), std::filesystem::path("./.tesklauncher-data"));

  ScopedEnv home_set("HOME", "/home/player");
  EXPECT_EQ(data_root(), std::filesystem::path("/home/player/.tesklauncher-data"));
  EXPECT_EQ(config_dir(), std::filesystem::path("/home/player/.tesklauncher-data/config"));

  // LOCALAPPDATA wins although HOME is still set, and the blank root is passed over.
  ScopedEnv local_set("LOCALAPPDATA", "/appdata/local");
  ScopedEnv blank_root("TESK_DATA_ROOT", "   ");
  EXPECT_EQ(data_root(), std::filesystem::path("/appdata/local/TeskLauncherData"));

  ScopedEnv root_set("TESK_DATA_ROOT", "relative/root");
  EXPECT_EQ(data_root(), std::filesystem::path("relative/root"));
  EXPECT_EQ(cache_dir(), std::filesystem::path("relative/root/cache"));
}

}  // namespace
}  // namespace tesk::core
