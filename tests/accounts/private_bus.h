#pragma once
// Runs the current test again in a child of this binary on a private session
// bus (dbus-run-session), after a shell setup line has started what the bus
// should offer (a gnome-keyring, nothing...). The child finds the temporary
// home in kInnerRun and the step in kInnerStep; HOME and the XDG folders point
// into that home, so a keyring's files outlive one bus for the next.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tesk::test {

inline constexpr const char* kInnerRun = "TESK_TEST_KEYRING_INNER_RUN";
inline constexpr const char* kInnerStep = "TESK_TEST_KEYRING_STEP";

inline bool have_tool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The child's whole output; a failed or missing pass is a failure of the caller.
// The display is hidden unless the child is a window test that stands up its
// own Secret Service (which never prompts).
enum class ChildDisplay { Hidden, Kept };

inline std::string run_on_private_bus(const std::filesystem::path& home, const std::string& setup,
                                      const std::string& step, ChildDisplay display = ChildDisplay::Hidden) {
  namespace fs = std::filesystem;
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const ScopedEnv home_env("HOME", home.c_str());
  const ScopedEnv runtime_env("XDG_RUNTIME_DIR", (home / "run").c_str());
  const ScopedEnv data_env("XDG_DATA_HOME", (home / "share").c_str());
  const ScopedEnv inner_env(kInnerRun, home.c_str());
  const ScopedEnv step_env(kInnerStep, step.c_str());
  const ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // No desktop prompt may show: nobody would answer it.
  const bool kept = display == ChildDisplay::Kept;
  const ScopedEnv display_env("DISPLAY", kept ? std::getenv("DISPLAY") : nullptr);
  const ScopedEnv wayland_env("WAYLAND_DISPLAY", kept ? std::getenv("WAYLAND_DISPLAY") : nullptr);

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "timeout 120 dbus-run-session -- sh -c '" + setup +
                              " && exec \"$0\" --gtest_filter=\"$1\"' '" + self + "' '" + filter + "' 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, child)) > 0) output.append(buffer, got);
  const int status = ::pclose(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step << ":\n" << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << step << ":\n" << output;
  return output;
}

}  // namespace tesk::test
